#pragma once
// The three kinds of error the engine raises (header-only, so every engine
// folder can raise them). what() is always the Chinese
// message (UTF-8) that the user sees; windows and the command line show it as is.

#include <stdexcept>
#include <string>

namespace tallymere {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One of the program's own checks, with its fixed text ("被除数为0", ...).
class CheckError : public Error {
public:
    using Error::Error;
};

// A text that should hold a number does not; the message names the text.
class ConversionError : public Error {
public:
    // An error about `text` with the full message the user sees.
    ConversionError(std::string text, const std::string& message) : Error(message), text_(std::move(text)) {}
    // The text that is not a number.
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The three floating-point faults the engine raises.
enum class FaultKind { DivisionByZero, Overflow, InvalidOperation };

// A floating-point fault that the hardware would trap: x/0, a result beyond
// the extended range, or an invalid operation (0/0, square root of a negative).
class FloatFault : public Error {
public:
    // A fault of the given kind, with its message.
    explicit FloatFault(FaultKind kind) : Error(message(kind)), kind_(kind) {}
    // Which fault it was.
    FaultKind kind() const { return kind_; }

    // The message the user sees for a fault of this kind.
    static const char* message(FaultKind kind) {
        switch (kind) {
            case FaultKind::DivisionByZero: return "浮点运算错误：除数为零。";
            case FaultKind::Overflow: return "浮点运算错误：数值溢出。";
            case FaultKind::InvalidOperation: break;
        }
        return "浮点运算错误：无效的运算。";
    }

private:
    FaultKind kind_;
};

}  // namespace tallymere
