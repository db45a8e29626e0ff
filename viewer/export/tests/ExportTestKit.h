// Test helpers for the export: a driver that runs steps and answers message
// boxes from inside modal loops, a recorder of the progress bars' messages,
// a scratch output folder and the stand-in library's test exports.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "QorTestSupport.h"

#include <functional>
#include <string>
#include <vector>

class AVIProgress;

namespace exporttest {

extern const char kFolder[];  // "C:\DizodOda\"

std::string WindowText(HWND hWnd);
std::string ClassName(HWND hWnd);
// Visible dialogs (including message boxes) of this thread.
std::vector<HWND> ThreadDialogs();
// The progress dialog of this thread and its object, or null.
HWND FindProgressDialog();
AVIProgress* ProgressObject(HWND hDialog);

struct BoxSeen
{
    std::string title;
    std::string text;
    HWND owner = nullptr;
    std::vector<int> buttons;  // ids of the visible buttons
    bool hasIcon = false;
    DWORD shownAt = 0;         // tick count when first seen
};

// Runs a body that enters modal loops (DoModal) and, on a thread timer that
// ticks every 50 ms inside those loops, answers message boxes and runs the
// steps one after the other. A step returns true when done, false to run
// again next tick; steps run only while no message box is open. On timeout
// every dialog of the thread is ended.
class UiDriver
{
public:
    using Step = std::function<bool()>;

    explicit UiDriver(DWORD timeoutMs = 120000) : m_timeoutMs(timeoutMs) {}
    UiDriver& Then(Step step);
    // The answer to boxes with Yes and No buttons (boxes with OK get OK).
    UiDriver& AnswerYesNo(int id);
    void Run(const std::function<void()>& body);

    const std::vector<BoxSeen>& Boxes() const { return m_boxes; }
    bool TimedOut() const { return m_timedOut; }
    bool StepsDone() const { return m_next == m_steps.size(); }

private:
    static void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD);
    void Tick();
    bool AnswerBoxes();

    DWORD m_timeoutMs;
    DWORD m_start = 0;
    int m_yesNo = IDNO;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_inStep = false;
    bool m_timedOut = false;
    std::vector<BoxSeen> m_boxes;
    std::vector<HWND> m_answered;
};

// Records the range and position messages that the progress bars receive,
// from their creation on: a window hook of this thread subclasses every
// progress bar created while the recorder lives.
class BarRecorder
{
public:
    struct Change
    {
        int id;    // control id
        UINT msg;  // PBM_SETRANGE or PBM_SETPOS
        int a;     // lower bound, or the position
        int b;     // upper bound (PBM_SETRANGE)
        bool operator==(const Change& o) const { return id == o.id && msg == o.msg && a == o.a && b == o.b; }
    };

    BarRecorder();
    ~BarRecorder();
    BarRecorder(const BarRecorder&) = delete;
    BarRecorder& operator=(const BarRecorder&) = delete;

    const std::vector<Change>& Changes() const { return m_changes; }

    static Change Range(int id, int lower, int upper) { return Change{id, PBM_SETRANGE, lower, upper}; }
    static Change Pos(int id, int pos) { return Change{id, PBM_SETPOS, pos, 0}; }

private:
    static LRESULT CALLBACK OnCbt(int nCode, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK BarProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HHOOK m_hook = nullptr;
    std::vector<Change> m_changes;
    std::vector<std::pair<HWND, WNDPROC>> m_bars;
};

std::string Describe(const std::vector<BarRecorder::Change>& changes);

// The output folder as a test wants it: an existing folder is moved aside
// for the test and put back at the end; the test's own folder is removed
// with its files. Other processes of the prefix that take the folder's lock
// wait meanwhile.
class ScratchOutputFolder
{
public:
    explicit ScratchOutputFolder(bool present);
    ~ScratchOutputFolder();
    ScratchOutputFolder(const ScratchOutputFolder&) = delete;
    ScratchOutputFolder& operator=(const ScratchOutputFolder&) = delete;

    static std::string File(const std::string& name) { return std::string(kFolder) + name; }
    static bool Exists();
    // Names of the files in the folder, sorted.
    static std::vector<std::string> Files();
    // The file system's identity of the folder (its file index), 0 when
    // absent: a folder made anew gets another one.
    static ULONGLONG Identity();

private:
    static void RemoveOutput();
    qortest::OutputFolderLock m_lock;
    std::string m_saved;
};

// The stand-in library's test exports, reached through the module that a
// CQorLib of the test loaded from the variant's folder.
class LibraryProbe
{
public:
    explicit LibraryProbe(const std::string& folder);
    ~LibraryProbe();
    LibraryProbe(const LibraryProbe&) = delete;
    LibraryProbe& operator=(const LibraryProbe&) = delete;

    bool Ok() const;
    LONG Calls(const char* entry) const;
    std::string LastName() const;
    LONG Busy() const;
    void Reset() const;

private:
    HMODULE m_module;
    FARPROC m_count = nullptr;
    FARPROC m_last = nullptr;
    FARPROC m_busy = nullptr;
    FARPROC m_reset = nullptr;
};

// Records the calls that the progress dialog makes to open the folder.
struct ShellCall
{
    HWND hwnd;
    std::string verb;
    std::string file;
    bool params;
    bool dir;
    int show;
};
class ShellRecorder
{
public:
    ShellRecorder();
    ~ShellRecorder();
    const std::vector<ShellCall>& Calls() const;
};

}  // namespace exporttest
