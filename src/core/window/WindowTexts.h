// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ListedPort.h"

#include <array>
#include <string>
#include <string_view>

// Every text the user meets in the main window, its menu and its error boxes
// but the link's own messages (SerialLink) and the settings file's
// (LinkSettings), in UTF-8. The front-ends show them as they stand: Qt wraps
// them, Win32 widens them.
namespace WindowTexts {

// The program's name, the window's caption.
inline constexpr const char *ProgramName = "Dvojstopa";

// The control panel.
inline constexpr const char *PortCaption = "Port:";
inline constexpr const char *SpeedCaption = "Rychlost:";
inline constexpr const char *Connect = "Pripojit";
inline constexpr const char *Disconnect = "Odpojit";
inline constexpr const char *TestSignal = "Test";
inline constexpr const char *LinkOpen = "Pripojeno";
inline constexpr const char *LinkClosed = "Odpojeno";
inline constexpr const char *LinkDescription = "Stav spojeni se seriovym portem";
// While a lost port is waited for: the indicator's name; the connect button
// then reads Cancel and ends the wait.
inline constexpr const char *LinkWaiting = "Ceka se na port";
// The box that asks for the wait, and its tip.
inline constexpr const char *Reconnect = "Znovu pripojit";
inline constexpr const char *ReconnectTip = "Kdyz port zmizi, pockat na stejne zarizeni a pripojit se k nemu znovu";
// The box when the open port went from the system.
std::string portGoneText(std::string_view port);
// A chosen port that went from the system stays in the list with this mark
// after its name, and this tip.
inline constexpr const char *AbsentPortMark = " (chybi)";
std::string absentPortTip(std::string_view port);
// The port selector's tip for a listed port: its name, and below it a line
// for each thing the system knows of it, one of these then the thing (the
// USB ids as "0403:6001"); for a port in force that the system does not
// list, a sentence that says so.
inline constexpr const char *PortDescriptionLine = "Popis: ";
inline constexpr const char *PortManufacturerLine = "Vyrobce: ";
inline constexpr const char *PortSerialNumberLine = "Seriove cislo: ";
inline constexpr const char *PortUsbIdLine = "USB id: ";
std::string portTip(const ListedPort &port);
std::string unlistedPortTip(std::string_view port);

// The chart's traces: their names in the copied text and the CSV file,
// and their labels in the read-out.
inline constexpr const char *Channel1Name = "Vstup_1";
inline constexpr const char *Channel2Name = "Vstup_2";
inline constexpr const char *Channel1Label = "Kanal 1";
inline constexpr const char *Channel2Label = "Kanal 2";
// The CSV file's columns of each channel's samples' times, in seconds.
inline constexpr std::array<const char *, 2> CsvTimeNames{"cas_1 [s]", "cas_2 [s]"};

// The chart and its range labels.
inline constexpr const char *ChartName = "Graf";
inline constexpr const char *FrozenChartName = "Graf, zmrazeno";
std::string chartDescription(int sampleCount);
inline constexpr const char *NoSampleNumber = "N/A";
// What a screen reader calls the range labels: these, then the number.
inline constexpr const char *OldestSampleName = "Vzorek vlevo: ";
inline constexpr const char *NewestSampleName = "Vzorek vpravo: ";
inline constexpr const char *OldestSampleDescription = "Cislo nejstarsiho vzorku v grafu";
inline constexpr const char *NewestSampleDescription = "Cislo nejnovejsiho vzorku v grafu";
// Between the range labels: each channel's samples a second, "Kanal 1:
// 11 520 vz/s   Kanal 2: 0 vz/s" (thousands apart by a space), and how a
// screen reader describes it.
std::string rateText(long long channel1PerSecond, long long channel2PerSecond);
inline constexpr const char *RateUnit = "vz/s";
inline constexpr const char *RateDescription = "Pocet vzorku za sekundu v kazdem kanalu";
// The mark of the chart's picture outside the default view: it runs (its
// samples scroll on), or it stands (stopped, anywhere in the history).
inline constexpr const char *LiveMark = "Zive";
inline constexpr const char *HistoryMark = "Historie";
// Between the least and the greatest of a column, or its first and last
// position, in the read-out; a read-out value where a channel has no sample.
inline constexpr const char *Through = " az ";
inline constexpr const char *NoSample = "bez vzorku";
// The line that ends a copy that left out older lines: these around the
// count, then the positions of the first and the last line left out.
inline constexpr const char *LeftOutBefore = "Vynechano ";
inline constexpr const char *LeftOutAfter = " starsich radku (x od ";
inline constexpr const char *LeftOutTo = " do ";
// What a screen reader calls the mark of where the chart's view stands in
// the history: this, then the mark.
inline constexpr const char *HistoryMarkName = "Pohled do historie: ";

// The chart's two cursors: a cursor's name is this and its number; in the
// cursors' box the name, its position and the time of its sample, then each
// channel's value there; with both placed, the differences from cursor 1
// to cursor 2: samples (with their unit), time, one over the time, each
// channel's value (this prefix, then the channel's label). The copy ends
// with the same lines, tabs between the columns, the differences in a line
// of their own name.
inline constexpr const char *CursorName = "Kurzor ";
inline constexpr const char *CursorDifferences = "Rozdil";
inline constexpr const char *SampleDistance = "dx";
inline constexpr const char *SamplesUnit = " vz";
inline constexpr const char *TimeDistance = "dt";
inline constexpr const char *Frequency = "1/dt";
inline constexpr const char *ValueDifference = "d ";
// A time, a duration and a frequency: the number, then one of these.
inline constexpr const char *SecondsUnit = " s";
inline constexpr const char *MillisecondsUnit = " ms";
inline constexpr const char *MicrosecondsUnit = " us";
inline constexpr const char *HertzUnit = " Hz";
inline constexpr const char *KilohertzUnit = " kHz";
inline constexpr const char *MegahertzUnit = " MHz";
// The time of a sample in the read-out and in the cursors' box: this, then
// the seconds since the history's first sample.
inline constexpr const char *TimeLine = "t: ";
// The range labels on the time axis where a sample's time is not known:
// its position, then this.
inline constexpr const char *NoTimeMark = " (bez casu)";

// The chart's menu.
inline constexpr const char *Freeze = "Zmrazit";
inline constexpr const char *Unfreeze = "Rozmrazit";
inline constexpr const char *Copy = "Kopirovat";
inline constexpr const char *OriginalScale = "Puvodni meritko";
inline constexpr const char *Record = "Zaznamenat...";
inline constexpr const char *StopRecording = "Zastavit zaznam";
inline constexpr const char *OpenRecording = "Otevrit zaznam...";
inline constexpr const char *SaveCsv = "Ulozit CSV...";
inline constexpr const char *ShowMeasurements = "Mereni";
inline constexpr const char *HideMeasurements = "Skryt mereni";
// The box of measurements, a line a channel: its label, then each of
// these before its number ("Kanal 1: min 3  max 120  p-p 117  prumer 61,5
// RMS 70,2  f 12,3 Hz"); the frequency in hertz when the samples' times are
// known, else in cycles a sample; NoFrequency where there is none.
inline constexpr const char *MeasuredLeast = "min ";
inline constexpr const char *MeasuredGreatest = "max ";
inline constexpr const char *MeasuredPeakToPeak = "p-p ";
inline constexpr const char *MeasuredMean = "prumer ";
inline constexpr const char *MeasuredRms = "RMS ";
inline constexpr const char *MeasuredFrequency = "f ";
inline constexpr const char *CyclesPerSample = " na vzorek";
inline constexpr const char *NoFrequency = "-";
inline constexpr const char *MeasurementGap = "  ";
// The horizontal axis in seconds, or back in samples.
inline constexpr const char *TimeAxis = "Casova osa";
inline constexpr const char *SampleAxis = "Osa ve vzorcich";
// The keys in the menu's shortcuts, as in "Ctrl+C" and "Esc".
inline constexpr const char *ControlKey = "Ctrl+";
inline constexpr const char *EscapeKey = "Esc";

// The file dialogs: their captions, and the kinds of file they offer with
// their patterns (the pattern of every file is the platform's).
inline constexpr const char *RecordDialogTitle = "Zaznamenat do souboru";
inline constexpr const char *OpenDialogTitle = "Otevrit zaznam";
inline constexpr const char *CsvDialogTitle = "Ulozit CSV";
inline constexpr const char *RecordingFiles = "Zaznamy";
inline constexpr const char *RecordingPattern = "*.bin";
inline constexpr const char *CsvFiles = "Soubory CSV";
inline constexpr const char *CsvPattern = "*.csv";
inline constexpr const char *AllFiles = "Vsechny soubory";
// The names offered for a new recording and a new CSV file: these, the
// date and time, and the extension.
inline constexpr const char *RecordingNameStart = "zaznam-";
inline constexpr const char *RecordingExtension = ".bin";
inline constexpr const char *CsvNameStart = "vzorky-";
inline constexpr const char *CsvExtension = ".csv";

// The progress of a long load or export, and its cancel button.
inline constexpr const char *LoadingProgress = "Nacitani zaznamu...";
inline constexpr const char *SavingCsvProgress = "Ukladani CSV...";
// The close waits for the recordings' files to be written.
inline constexpr const char *ClosingProgress = "Dokoncovani zaznamu...";
inline constexpr const char *Cancel = "Zrusit";

// The trigger's controls: its caption, its modes (in the order of
// Trigger::Mode), the channel it watches, its edges (rising, falling), the
// captions of its level and holdoff (in samples), and the names of the
// buttons that step a stopped picture to the previous and the next crossing.
inline constexpr const char *TriggerCaption = "Spoustec:";
inline constexpr std::array<const char *, 4> TriggerModes{"Vypnuto", "Auto", "Normalni", "Jednorazove"};
inline constexpr std::array<const char *, 2> TriggerChannels{"Kanal 1", "Kanal 2"};
inline constexpr std::array<const char *, 2> TriggerEdges{"Nabezna", "Sestupna"};
inline constexpr const char *TriggerLevelCaption = "Uroven:";
inline constexpr const char *TriggerHoldoffCaption = "Zadrzeni:";
inline constexpr const char *TriggerBack = "<";
inline constexpr const char *TriggerForward = ">";
inline constexpr const char *TriggerBackName = "Predchozi spousteni";
inline constexpr const char *TriggerForwardName = "Dalsi spousteni";

// The recording indicator: this over the file's name and the size so far;
// what a screen reader calls it: "Zaznam do souboru <path>, <size>".
inline constexpr const char *RecordingCaption = "Zaznam:";
std::string recordingName(std::string_view path, std::string_view size);
// A size in bytes as the indicator shows it: "812 B", "1,5 kB", "3,2 MB".
std::string sizeText(long long bytes);

// What a recording, an open or a CSV export that failed says: the file's
// path and the reason (the system's words, or one of the reasons below);
// and a recording that stopped by itself.
std::string recordingStartFailedText(std::string_view path, std::string_view reason);
std::string openRecordingFailedText(std::string_view path, std::string_view reason);
std::string saveCsvFailedText(std::string_view path, std::string_view reason);
std::string recordingStoppedText(std::string_view path, std::string_view reason);
// The reason when what was chosen to open is a folder, a device or a pipe.
inline constexpr const char *NotRegularFile = "neni to obycejny soubor";
// The reason when the bytes waiting for the disk would exceed the
// recording's bound.
inline constexpr const char *RecordingBehind = "zapis na disk nestiha prichozi data";
// The reason when a recording being opened got shorter, or its bytes
// changed, while it was read.
inline constexpr const char *RecordingChanged = "soubor se behem cteni zmenil";
// The reason when the file chosen to be written over is marked read-only.
inline constexpr const char *ReadOnlyFile = "soubor je jen pro cteni";
// The reason when a recording, an open or a CSV export could not have the
// memory it needs.
inline constexpr const char *OutOfMemory = "nedostatek pameti";
// The times file beside a recording (TimesFile) that cannot be used: the
// recording opens without times, and the box says this with the times
// file's path and the reason, which is the system's words, or "radek N: "
// and one of the reasons after it.
std::string timesRefusedText(std::string_view path, std::string_view reason);
std::string timesLineText(long long line, std::string_view reason);
inline constexpr const char *TimesFirstLineWrong = "prvni radek neni \"dvojstopa-times 1\"";
inline constexpr const char *TimesLineUnreadable = "nesrozumitelny zapis";
inline constexpr const char *TimesNumberTooLarge = "prilis velke cislo";
inline constexpr const char *TimesGoBack = "posun nebo cas je mensi nez na predchozim radku";
inline constexpr const char *TimesRateOutOfBounds = "rychlost musi byt od 0.001 do 1000000000 bajtu za sekundu";
inline constexpr const char *TimesRateNotAlone = "rychlost muze byt v souboru jen jednou a bez znacek";
// The reason when a recording's file is too long for the rate its times
// file gives (its times would not fit).
inline constexpr const char *TimesRateTooSlow = "rychlost je pro tak dlouhy zaznam prilis mala";
// What the history says, once, when it ran short of memory and stopped
// growing: the samples each channel's ring keeps from then on.
std::string historyShortText(long long channel1Kept, long long channel2Kept);

// Steps of the Windows front-end that may fail, for errorWithCode().
inline constexpr const char *RegisterWindowClassFailed = "Nelze zaregistrovat tridu okna";
inline constexpr const char *CreateWindowFailed = "Nelze vytvorit okno";
inline constexpr const char *SizeWindowFailed = "Nelze nastavit velikost okna";
inline constexpr const char *PaintWindowFailed = "Nelze vykreslit okno";
inline constexpr const char *CreateControlsFailed = "Nelze vytvorit ovladaci prvky okna";
inline constexpr const char *CreateFontFailed = "Nelze vytvorit pismo okna";
inline constexpr const char *StartTimerFailed = "Nelze spustit casovac";
inline constexpr const char *PrepareCopiedTextFailed = "Nelze pripravit text grafu pro schranku";
inline constexpr const char *PaintCopiedPictureFailed = "Nelze vykreslit obrazek grafu pro schranku";
inline constexpr const char *PrepareCopiedPictureFailed = "Nelze pripravit obrazek grafu pro schranku";
inline constexpr const char *OpenClipboardFailed = "Nelze otevrit schranku";
inline constexpr const char *EmptyClipboardFailed = "Nelze vyprazdnit schranku";
inline constexpr const char *PutPictureFailed = "Nelze vlozit obrazek grafu do schranky";
inline constexpr const char *PutTextFailed = "Nelze vlozit text grafu do schranky";
inline constexpr const char *CloseClipboardFailed = "Nelze zavrit schranku";
inline constexpr const char *RegistryFailed = "Nelze precist seznam seriovych portu z registru";

// What the Linux program writes to its standard error, after the program's
// name and ": ", when it cannot catch the signals that ask it to end: they
// then end it at once, not as a close of its window does.
inline constexpr const char *NoTerminationSignals = "nelze zachytit signaly ukonceni, ty ukonci program okamzite";

}
