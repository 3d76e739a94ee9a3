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

#include <string>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand)
{
    Win32SerialDevice device;
    Win32FileStore files;
    // The ports as the system lists them, read at the start and again at
    // each change the window hears of; a registry that fails says so in the
    // error box, at the start once the window shows.
    PortList portList;
    MainWindow *shown = nullptr;
    std::string unlisted;
    const auto listPorts = [&] {
        if (!portList.read()) {
            if (shown)
                shown->showError(portList.errorString());
            else
                unlisted = portList.errorString();
        }
        return portList.ports();
    };

    MainWindow window({device, files, SettingsLocation::filePath(LinkSettings::FileName), listPorts,
                       [] { return int64_t(GetTickCount64()); }});
    if (!window.create(showCommand)) {
        ErrorBox::show(nullptr, window.errorString());
        return 1;
    }
    shown = &window;
    if (!unlisted.empty())
        window.showError(unlisted);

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
