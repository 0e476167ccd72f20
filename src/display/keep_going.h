// Whether a drawing goes on: asked by the renderer between its steps, which
// looks at no keyboard itself; whoever runs the drawing answers (Esc, a signal).
#pragma once
#include <functional>

struct KeepGoing {
    std::function<bool()> asked;    // false: stop now
    std::function<bool()> may_stop; // false: no stop can come any more (the plot then skips what draws nothing)
};
