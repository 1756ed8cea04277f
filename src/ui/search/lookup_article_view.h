#pragma once

// The search screen's result view in lookup mode: the query as a header,
// then the article's body wrapped to the width (or the failure with
// "Retry", or "No article found for <query>"). The body renderer is one
// read-only plain-text widget without soft wrapping, as tall as its lines
// inside the screen's page scroll; long lines scroll sideways on the
// screen's own scroll bar. Grep lines are highlighted in green; the page
// is scrolled to the saved position, the target line or the first
// highlighted line; and the renderer reports its reading position through
// the screen's ArticleAnchorController. Interface thread only.

#include "protocol/messages/dict.pb.h"
#include "ui/common/selectable_text.h"
#include "ui/dictionary/article_wrap.h"
#include "ui/search/article_anchor.h"
#include "ui/search/search_results.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAbstractScrollArea;
class QPlainTextEdit;
class QScrollBar;

namespace mivor::ui {

// Grep lines to highlight; compared by object, not by content.
using HighlightedLines = std::shared_ptr<const std::vector<dict::v1::GrepMatchedLine>>;

// What the renderer shows and where it scrolls.
struct ArticleBodyValues {
    QString body;
    HighlightedLines highlightedLines;
    // Empty: none.
    QString targetLineText;
    // Drives the sideways scrolling; null: the renderer's own scroll bar.
    QPointer<QScrollBar> horizontalScrollBar;
    std::optional<int> initialTopLineIndex;
    double initialFractionIntoLine = 0;
    // Must outlive the renderer; null: no capture is registered.
    ArticleAnchorController* anchorController = nullptr;
};

// The article body. Re-wraps only when the column count for its width or
// the body changes; scrolls the enclosing scroll area once after the next
// layout when a scroll is wanted.
class ArticleBodyRenderer : public QWidget {
    Q_OBJECT

public:
    explicit ArticleBodyRenderer(ArticleBodyValues values, QWidget* parent = nullptr);
    ~ArticleBodyRenderer() override;

    // New values from the screen; nothing is scrolled when the position
    // values are equal and the highlighted lines are the same object.
    void setValues(ArticleBodyValues values);
    const ArticleBodyValues& values() const { return m_values; }

    QPlainTextEdit* textView() const { return m_text; }
    const std::optional<WrappedArticle>& wrapped() const { return m_wrapped; }
    int maxCols() const { return m_maxCols; }
    // How often the body was wrapped (tests).
    int wrapCount() const { return m_wrapCount; }

    // The wrapped-line index the scroll brings to the top; none when there
    // is nothing to scroll to.
    std::optional<int> targetIndex() const;
    // The reading position: none when not laid out or outside a scroll
    // area.
    std::optional<ArticleAnchor> captureAnchor() const;
    // The height of one wrapped line in px.
    qreal lineHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool scrollWanted() const;
    void scheduleScroll();
    void scrollToTarget();
    void layoutForWidth(int width);
    void fillText();
    // Writes the theme's green into the highlighted spans.
    void colourHighlights();
    void followScrollBar(QScrollBar* bar);
    QAbstractScrollArea* enclosingScrollArea() const;

    ArticleBodyValues m_values;
    QPlainTextEdit* m_text;
    std::optional<WrappedArticle> m_wrapped;
    int m_maxCols = 0;
    int m_wrapCount = 0;
    // The highlighted spans of the text: start, length.
    std::vector<std::pair<int, int>> m_green;
    std::vector<QMetaObject::Connection> m_barConnections;
};

// The values of the lookup view, as the search screen passes them.
struct LookupArticleValues {
    QString query;
    std::optional<dict::v1::Article> article;
    bool lookupFailed = false;
    std::function<void()> onRetry;
    HighlightedLines highlightedLines;
    QString targetLineText;
    QPointer<QScrollBar> horizontalScrollBar;
    std::optional<int> initialTopLineIndex;
    double initialFractionIntoLine = 0;
    ArticleAnchorController* anchorController = nullptr;
};

class LookupArticleSearchResults : public SearchResults {
    Q_OBJECT

public:
    LookupArticleSearchResults(LookupArticleValues values, bool isLoading, QWidget* parent = nullptr);

    // New values; the renderer is kept (and told) while an article stays
    // shown.
    void setValues(LookupArticleValues values, bool isLoading);
    const LookupArticleValues& values() const { return m_values; }

    // Null unless an article's body is shown.
    ArticleBodyRenderer* renderer() const { return m_renderer; }
    SelectableText* header() const { return m_header; }

protected:
    void buildContent(QWidget* host) override;

private:
    enum class Face { failed, article, notFound };
    Face faceOf(const LookupArticleValues& values) const;
    ArticleBodyValues bodyValues() const;

    LookupArticleValues m_values;
    Face m_face = Face::notFound;
    QPointer<ArticleBodyRenderer> m_renderer;
    QPointer<SelectableText> m_header;
};

}  // namespace mivor::ui
