// Test helper: runs a dialog modally and drives it from inside its own modal
// loop with a thread timer, one step per tick. Message boxes that appear on
// the thread are recorded and answered with OK.
#pragma once

#include <afxwin.h>

#include <functional>
#include <string>
#include <vector>

namespace qorui {

std::string WindowText(HWND hWnd);
std::string ClassName(HWND hWnd);
// The child's window rectangle in the parent's client coordinates.
RECT PlaceIn(HWND hChild, HWND hParent);
// Visible top-level dialogs of this thread other than hExcept.
std::vector<HWND> ThreadDialogs(HWND hExcept);
// The direct children of a window in z-order (the tab order of a template).
std::vector<HWND> Children(HWND hParent);

struct MessageBoxSeen
{
    std::string title;
    std::string text;
    HWND owner = nullptr;
    HWND dialog = nullptr;  // the driven dialog's window at the time
    bool ownerVisible = false;
    bool hasIcon = false;
    std::vector<int> buttons;  // ids of the visible buttons
};

class ModalDriver
{
public:
    // A step runs on a tick once the dialog is visible and no message box is
    // open; it returns true when it is done, false to run again next tick.
    using Step = std::function<bool(HWND hDialog)>;

    explicit ModalDriver(DWORD timeoutMs = 120000) : m_timeoutMs(timeoutMs) {}

    ModalDriver& Then(Step step);
    // Runs the dialog; after the last step the dialog is cancelled.
    INT_PTR Run(CDialog& dialog);

    const std::vector<MessageBoxSeen>& Boxes() const { return m_boxes; }
    bool TimedOut() const { return m_timedOut; }
    // Whether the dialog was visible when the first message box showed.
    bool DialogVisibleAtFirstBox() const { return m_visibleAtFirstBox; }

private:
    static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD);
    void Tick();
    bool AnswerMessageBoxes();

    DWORD m_timeoutMs;
    DWORD m_start = 0;
    CDialog* m_pDialog = nullptr;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_inStep = false;
    bool m_cancelled = false;
    bool m_timedOut = false;
    bool m_visibleAtFirstBox = false;
    std::vector<MessageBoxSeen> m_boxes;
    std::vector<HWND> m_answered;
};

}  // namespace qorui
