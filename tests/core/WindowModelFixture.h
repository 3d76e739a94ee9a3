// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeDevice.h"
#include "MemoryFileStore.h"
#include "TestPlatform.h"
#include "WindowModel.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A window model on a fake device, the settings in memory and time on a
// clock the test sets, with what it told its front-end, each call by name.
struct WindowModelFixture : WindowModelObserver
{
    FakeDevice device;
    MemoryFileStore store;
    TestPlatform platform;
    int64_t clock = 1000;
    std::vector<std::string> told;
    int rateChanges = 0; // apart from told: they come once a second
    std::unique_ptr<WindowModel> model;

    WindowModelFixture()
    {
        model = std::make_unique<WindowModel>(
            Session::Environment{device, store, "/x/Dvojstopa.ini", {}, [this] { return clock; }}, platform, *this);
    }
    ~WindowModelFixture()
    {
        platform.openGate(); // a reader held at a read lets go
        model.reset();
    }
    // Time passes to ms from now, and what is due is done.
    void passTime(int64_t ms)
    {
        clock += ms;
        (void)model->advance();
    }

    Session &session() { return model->session(); }
    std::vector<std::string> takeTold() { return std::exchange(told, {}); }
    // The newest point of a trace as the window shows it.
    int32_t newestShown(size_t trace) const { return model->points(trace)[SampleHistory::Length - 1]; }
    // Bytes arrive on the open link and are drawn.
    void receive(const std::vector<uint8_t> &bytes)
    {
        device.deliver(bytes);
        clock += Session::ReceivedRedrawMs;
        (void)session().advance();
    }
    // The time for what was recorded to go to the writer passes.
    void handOver()
    {
        clock += Session::RecordingHandOverMs;
        (void)session().advance();
    }

    void linkChanged() override { told.push_back("link"); }
    void historyChanged() override { told.push_back("history"); }
    void pointsChanged() override { told.push_back("points"); }
    void frozenChanged() override { told.push_back("frozen"); }
    void menuChanged() override { told.push_back("menu"); }
    void linkFailed(const std::string &message) override { told.push_back("failed: " + message); }
    void deadlineChanged() override { told.push_back("deadline"); }
    void recordingChanged() override { told.push_back("recording"); }
    void recordingStopped(const std::string &message) override { told.push_back("stopped: " + message); }
    void testSignalChanged() override { told.push_back("test signal"); }
    void loadEnded() override { told.push_back("load ended"); }
    void closeReady() override { told.push_back("close ready"); }
    void memoryShort(const std::string &message) override { told.push_back("memory: " + message); }
    void rateChanged() override { ++rateChanges; }
};
