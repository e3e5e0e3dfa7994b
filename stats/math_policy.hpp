#pragma once
// The error policy of every Boost.Math call in the engine. Boost.Math's
// default throws exceptions with English messages (an intermediate
// tgamma overflow inside gamma_q, for instance, even where the tail itself
// is simply 1). With this policy no Boost.Math function throws: an error
// sets errno and yields a NaN or an infinity, and the caller judges the
// result, raising the engine's own FloatFault where it is truly invalid.
// errno is not consulted: Boost sets it for intermediate overflows that do
// not spoil the result.

#include <boost/math/policies/policy.hpp>

namespace tallymere {

using MathPolicy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::errno_on_error>,
    boost::math::policies::pole_error<boost::math::policies::errno_on_error>,
    boost::math::policies::overflow_error<boost::math::policies::errno_on_error>,
    boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::denorm_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::errno_on_error>,
    boost::math::policies::rounding_error<boost::math::policies::errno_on_error>,
    boost::math::policies::indeterminate_result_error<boost::math::policies::errno_on_error>>;

}  // namespace tallymere
