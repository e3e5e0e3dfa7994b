// The entry point of the online module (see online_commands.hpp): the one
// symbol the module exports.

#include <QtGlobal>
#include <exception>

#include "online/online_commands.hpp"
#include "online/online_service.hpp"

extern "C" Q_DECL_EXPORT tallymere::online::OnlineCommands* tallymere_online_create(
    const std::filesystem::path* settingsDir, const tallymere::online::Prompts* prompts) {
    static_assert(std::is_same_v<decltype(&tallymere_online_create), tallymere::online::CreateCommands>);
    try {
        return new tallymere::online::OnlineService(*settingsDir, *prompts);
    } catch (const std::exception&) {
        return nullptr;
    }
}
