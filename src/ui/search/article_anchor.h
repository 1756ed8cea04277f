#pragma once

// A reading position inside a dictionary article, and the holder through
// which the search screen asks the article shown for it. The position names
// a source line of the body, so it survives a change of width. Interface
// thread only.

#include <functional>
#include <optional>

namespace mivor::ui {

// The first wrapped line of source line `topLineIndex` has scrolled
// `fractionIntoLine` (0 to 1) of a line's height past the viewport's top.
struct ArticleAnchor {
    int topLineIndex = 0;
    double fractionIntoLine = 0;

    friend bool operator==(const ArticleAnchor&, const ArticleAnchor&) = default;
};

// Holds at most one capture function, registered by the article renderer
// that is shown. Created by the search screen and kept as long as it.
class ArticleAnchorController {
public:
    using Capture = std::function<std::optional<ArticleAnchor>()>;

    // Registers `capture` for `owner`, replacing any earlier function.
    void registerCapture(const void* owner, Capture capture);
    // Forgets the function when `owner` registered it: a renderer that goes
    // after its successor registered leaves the successor's in place.
    void unregisterCapture(const void* owner);
    // Forgets whatever function is registered.
    void unregisterCapture();

    bool hasCapture() const { return static_cast<bool>(m_capture); }
    // The registered function's anchor; none when none is registered or it
    // gives none.
    std::optional<ArticleAnchor> capture() const;

private:
    const void* m_owner = nullptr;
    Capture m_capture;
};

}  // namespace mivor::ui
