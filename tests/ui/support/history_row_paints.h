#pragma once

// Watches every paint of a row of a review history list (a row card, or
// anything in it), in any window, and notes each row painted lower than its
// layout asks at its width, narrower than its list, or with a text lower
// than the text asks at its width (cut off): what a user would see as a row
// drawn squashed. Watches from construction to destruction.

#include <QObject>

#include <string>
#include <vector>

class QWidget;

namespace mivor::test {

class HistoryRowPaints : public QObject {
public:
    HistoryRowPaints();
    ~HistoryRowPaints() override;

    HistoryRowPaints(const HistoryRowPaints&) = delete;
    HistoryRowPaints& operator=(const HistoryRowPaints&) = delete;

    // The paints of rows seen.
    int paints() const { return m_paints; }
    // The first few faults, each with the paint it was seen at, and how many
    // there were.
    const std::vector<std::string>& faults() const { return m_faults; }
    int faultCount() const { return m_faultCount; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void look(QWidget& painted);
    void note(const std::string& fault);

    int m_paints = 0;
    int m_faultCount = 0;
    std::vector<std::string> m_faults;
};

}  // namespace mivor::test
