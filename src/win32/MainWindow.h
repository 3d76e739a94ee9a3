// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChartWindow.h"
#include "GdiHandles.h"
#include "LinkIndicator.h"
#include "SystemHandles.h"
#include "Win32WindowPlatform.h"
#include "WindowModel.h"

#include <array>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>
#include <shellapi.h>

// The main window, a view of the window's model (see WindowModel): a control
// panel on the left (link indicator, port and speed selectors, connect
// button, "Test" and reconnect boxes) and the chart with its two range labels on the right.
// Windows' own controls, laid out for the monitor's scale; the left panel
// keeps its width and the chart takes the rest.
//
// The window turns the user's actions into the operations of the model and
// its session, shows what the model tells it, and drives the model's clock
// with one timer. It runs the chart's commands, from their shortcuts and
// from the chart's menu, which it opens when the chart asks; the model runs
// the work with files (recording, opening a recording, also one dropped on
// the window, and CSV) over the window's platform (Win32WindowPlatform).
// What fails is shown in the error box, always from a message of its own
// once the handler that found the failure has returned.
class MainWindow : private WindowModelObserver
{
public:
    static constexpr const wchar_t *ClassName = L"DvojstopaMainWindow";

    // The controls' ids, for GetDlgItem.
    enum ControlId : int {
        LinkIndicatorId = 100,
        ConnectButtonId,
        TestSignalBoxId,
        PortLabelId,
        PortSelectorId,
        SpeedLabelId,
        SpeedSelectorId,
        ChartId,
        OldestSampleLabelId,
        NewestSampleLabelId,
        // The recording indicator's lines, shown only while recording.
        RecordingCaptionId,
        RecordingFileId,
        RecordingSizeId,
        ReconnectBoxId,
        // The trigger's controls.
        TriggerLabelId,
        TriggerModeId,
        TriggerChannelId,
        TriggerEdgeId,
        TriggerLevelLabelId,
        TriggerLevelId,
        TriggerHoldoffLabelId,
        TriggerHoldoffId,
        TriggerBackId,
        TriggerForwardId,
        // Between the range labels: each channel's samples a second.
        RateLabelId,
    };

    // The timer at the model's deadline: set while something is due.
    static constexpr UINT_PTR SessionTimerId = 1;

    // The chart's commands, as WM_COMMAND ids of its menu and of the
    // keyboard shortcuts: WindowModel::Command counted from FirstCommandId.
    static constexpr int FirstCommandId = 200;

    // The window's session, over the environment's device and files, which
    // outlive the window. The settings are read now; the window is made by
    // create().
    explicit MainWindow(Session::Environment environment);
    ~MainWindow();
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    // Makes the window and shows it with showCommand (SW_SHOWNORMAL ...).
    // False on failure, with errorString() telling why.
    bool create(int showCommand);
    // The window, or null once it is destroyed (after a close that saved).
    HWND handle() const { return m_window; }
    const std::string &errorString() const { return m_errorString; }

    // Shows message (UTF-8) in the error box once the message at hand has
    // been handled.
    void showError(const std::string &message);

    // The window's keyboard, for the message loop: the chart's shortcuts,
    // then the dialog manager's keys (Tab, the arrow keys, Escape). True
    // when message was one of them and has been handled.
    bool translateKeys(MSG &message);

    Session &session() { return m_model.session(); }
    WindowModel &model() { return m_model; }
    const WindowModel &model() const { return m_model; }
    Win32WindowPlatform &platform() { return m_platform; }
    const LinkIndicator &linkIndicator() const { return m_linkIndicator; }
    ChartWindow &chart() { return m_chart; }
    // The scale the window is laid out for, in dots per inch, and the
    // font of its controls.
    UINT dpi() const { return m_dpi; }
    HFONT font() const { return m_font.get(); }
    // The progress of the work with files under way, once it shows; null
    // otherwise.
    HWND progressWindow() const { return m_platform.progressWindow(); }

    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    // Posted to the window itself.
    enum PrivateMessage : UINT {
        ShowErrorsMessage = WM_APP + 1, // errors wait to be shown
        SettleSelectorMessage,          // a selector's list closed: wParam is its id
    };
    static_assert(ShowErrorsMessage > Win32WindowPlatform::PostedTasksMessage);

    // The model's events.
    void linkChanged() override;
    void pointsChanged() override;
    void frozenChanged() override;
    void menuChanged() override;
    void linkFailed(const std::string &message) override;
    void deadlineChanged() override;
    void recordingChanged() override;
    void recordingStopped(const std::string &message) override;
    void testSignalChanged() override;
    void loadEnded() override;
    void closeReady() override;
    void memoryShort(const std::string &message) override;
    void rateChanged() override;
    void portsChanged() override;

    // Messages.
    bool onCreate();
    void onSize();
    void onPaint();
    void onCommand(int id, int code);
    void runChartCommand(WindowModel::Command command);
    bool forwardWheel(WPARAM wParam, LPARAM screenPosition);
    void openChartMenu(LPARAM screenPosition);
    void copyChart();
    void onDrawItem(const DRAWITEMSTRUCT &item);
    void onTimer();
    void onClose();
    void onEndSession(bool ending);
    void onDpiChanged(UINT dpi, const RECT &suggested);
    void onActivate(bool active);
    void onSetFocus();
    void onShowErrors();
    void onSettleSelector(int id);
    void onDestroy();
    void onDropFiles(HDROP drop);
    void onDeviceChange(WPARAM event, LPARAM data);
    void watchPorts();

    void showRecording();
    // Building and laying out.
    bool createControls();
    bool createTriggerControls();
    // The trigger's settings as its controls have them, to the model; the
    // numbers then show what the model kept.
    void chooseTrigger();
    // The trigger's marks on the chart and its level box, as its settings are.
    void showTriggerMarks();
    HWND createControl(const wchar_t *className, const wchar_t *text, DWORD style, int id);
    bool applyScale();
    void placeControls();
    void placeChartArea();
    int scaled(int designPixels) const;
    RECT chartPanelRect() const;

    // What the controls show.
    void showSession();
    void showSelections();
    void showChartName();
    void showTestSignal();
    void showReconnect();
    void fillPortSelector();
    void showPortTip();
    void fillSpeedSelector();

    // The user's choices.
    void toggleLink();
    void selectorNotified(int id, int code);
    void applyChoice(int id);

    // The session's clock.
    void setTimer(std::optional<int64_t> delay);

    // Errors: kept, then shown from ShowErrorsMessage.
    void reportFailure(bool succeeded);
    bool failed(const char *what);

    HWND m_window = nullptr;
    UINT m_dpi = USER_DEFAULT_SCREEN_DPI;
    FontHandle m_font;
    IconHandle m_bigIcon;
    IconHandle m_smallIcon;
    LinkIndicator m_linkIndicator;
    ChartWindow m_chart;
    std::array<int, WindowModel::Traces.size()> m_traces{}; // the chart's, for the model's
    AcceleratorHandle m_chartShortcuts;
    HWND m_connectButton = nullptr;
    HWND m_testSignalBox = nullptr;
    HWND m_reconnectBox = nullptr;
    HWND m_portLabel = nullptr;
    HWND m_portSelector = nullptr;
    HWND m_tips = nullptr; // what the system knows of the selected port; the recording's whole path
    std::vector<Session::PortEntry> m_ports; // as the port selector lists them
    // The system's news of COM port interfaces coming and going; without it
    // the window still hears of ports (DBT_DEVTYP_PORT comes to every
    // top-level window).
    DeviceNotification m_portNotification;
    HWND m_speedLabel = nullptr;
    HWND m_speedSelector = nullptr;
    HWND m_oldestSampleLabel = nullptr;
    HWND m_newestSampleLabel = nullptr;
    HWND m_rateLabel = nullptr;
    HWND m_recordingCaption = nullptr;
    HWND m_recordingFile = nullptr;
    HWND m_recordingSize = nullptr;
    HWND m_lastFocus = nullptr;
    // The trigger's: its caption, lists, numbers with their captions, and steps.
    HWND m_triggerLabel = nullptr;
    HWND m_triggerMode = nullptr;
    HWND m_triggerChannel = nullptr;
    HWND m_triggerEdge = nullptr;
    HWND m_triggerLevelLabel = nullptr;
    HWND m_triggerLevel = nullptr;
    HWND m_triggerHoldoffLabel = nullptr;
    HWND m_triggerHoldoff = nullptr;
    HWND m_triggerBack = nullptr;
    HWND m_triggerForward = nullptr;
    int m_rangeLabelWidth = 0;
    // A selector's choice confirmed in its open list, applied once the
    // list has closed.
    bool m_portChoicePending = false;
    bool m_speedChoicePending = false;
    // The window was made and shown: its end ends the message loop.
    bool m_created = false;
    std::vector<std::string> m_pendingErrors;
    bool m_showingError = false;
    // A close asked for while an error box showed, done once it closed.
    bool m_closeAfterBox = false;
    std::string m_errorString;
    Win32WindowPlatform m_platform; // before the model, which works over it
    WindowModel m_model; // last: it tells the window from its first moment
};
