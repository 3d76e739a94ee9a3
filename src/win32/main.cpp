// SPDX-License-Identifier: GPL-3.0-or-later
// Dvojstopa.exe: the main window over the session, on Windows' serial port,
// files and port list.
#include "ErrorBox.h"
#include "LinkSettings.h"
#include "MainWindow.h"
#include "PortList.h"
#include "SettingsLocation.h"
#include "Win32FileStore.h"
#include "Win32SerialDevice.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    Win32SerialDevice device;
    Win32FileStore files;
    // The ports are listed once, at start.
    PortList portList;
    const bool listed = portList.read();
    const std::vector<ListedPort> ports = portList.ports();

    MainWindow window({device, files, SettingsLocation::filePath(LinkSettings::FileName),
                       [&ports] { return ports; }, [] { return int64_t(GetTickCount64()); }});
    if (!window.create(showCommand)) {
        ErrorBox::show(nullptr, window.errorString());
        return 1;
    }
    if (!listed)
        window.showError(portList.errorString());

    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        // The chart's shortcuts, and the dialog manager's keys.
        if (window.translateKeys(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return got == 0 ? int(message.wParam) : 1;
}
