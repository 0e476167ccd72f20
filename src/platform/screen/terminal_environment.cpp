// What the terminal display learns around it: the terminal's type, tmux's
// environment variables and its option allow-passthrough, and the wrapping
// that passes through.
#include "platform/screen/terminal_environment.h"

#include "platform/system/command.h"
#include "platform/system/console.h"
#include "platform/system/start.h"

#include <cstring>

namespace {

// The terminal types that take no escape sequence at all.
const char *const PLAIN_TERMINALS[] = {
    "dumb",    // Emacs's shell, editors' consoles, TERM=dumb
    "unknown", // what a login without a type sets
};

const int TMUX_MS = 1000; // how long tmux may take to tell its options

} // namespace

std::string plain_terminal()
{
    const char *type = console_terminal_type();
    if (!type || !*type)
        return "the terminal does not say what it is (TERM is not set)";
    for (const char *plain : PLAIN_TERMINALS)
        if (strcmp(type, plain) == 0)
            return std::string("the terminal takes no graphics nor colours (TERM=") + type + ")";
    return "";
}

bool inside_tmux()
{
    const char *tmux = environment("TMUX");
    return tmux && *tmux;
}

bool tmux_passes_through()
{
    const char *pane = environment("TMUX_PANE");
    std::string target = pane && *pane ? pane : "";
    const char *with_pane[] = {"tmux", "display-message", "-p", "-t", target.c_str(), "#{allow-passthrough}", nullptr};
    const char *without[] = {"tmux", "display-message", "-p", "#{allow-passthrough}", nullptr};
    std::string said;
    if (!run_command(target.empty() ? without : with_pane, TMUX_MS, said))
        return true;
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
        said.pop_back();
    return said != "0" && said != "off";
}

std::string through_tmux(const std::string &text)
{
    std::string wrapped = "\x1bPtmux;";
    for (char c : text) {
        if (c == '\x1b')
            wrapped += '\x1b';
        wrapped += c;
    }
    return wrapped + "\x1b\\";
}
