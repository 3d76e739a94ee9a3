// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SampleRing.h"
#include "SampleTimes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The samples of a span of the kept history as CSV text, which a
// spreadsheet opens as columns: a header line "x;Vstup_1;Vstup_2" (the
// position, then the names of channel 1 and channel 2), then a line for
// each position that holds a sample of either channel, oldest first: the
// position and each channel's value, empty where the channel has none.
//
// When the history knows when the samples of the span came (SampleTimes),
// two more columns end each line: the time of channel 1's sample and of
// channel 2's, in seconds since the history's first sample, with six
// decimals after a decimal comma, as a spreadsheet set to Czech reads a
// number ("12,034567"); empty where the sample has no time. Without times
// the file is exactly as ever.
//
// The separator is ';'. A spreadsheet set to Czech (and to most languages
// that write a decimal comma) splits a file it opens on ';', and one set to
// English on ','; the values are integers, so either would do for the data.
// The program speaks Czech, so ';' opens as columns where its users are; in
// an English spreadsheet the text import names the separator once (and
// LibreOffice asks on every open anyway). Nothing is quoted: no field holds
// a separator, a quote or a line end.
//
// The text comes a block at a time (next), so that a front-end can write a
// large export with progress and cancel between blocks. The export copies
// the span's samples when made (two bytes a position), so that the text
// can then be made on another thread while the rings go on taking samples.
// Without the memory of that copy or of a block of text, the export stops
// (isShortOfMemory).
class CsvExport
{
public:
    static constexpr char Separator = ';';
    // Positions a block of text covers: some 1 MB of text.
    static constexpr int64_t BlockPositions = 65536;
    static constexpr const char *PositionName = "x";

    // The span: width positions, each channel's from the absolute index
    // first[channel - 1] of its ring on (HistoryView::first gives them), the
    // first position written as firstPosition and each next one as one
    // more. Indexes a ring does not keep (before its oldest or after its
    // newest) give empty fields.
    struct Span
    {
        std::array<int64_t, 2> first{};
        int64_t width = 0;
        int64_t firstPosition = 0;
    };
    // The newest width samples of each channel, lined up at the newest,
    // the positions written as the numbers of channel 1's samples (its
    // first sample is 1), as the chart's texts give them.
    static Span newest(const SampleRing &channel1, const SampleRing &channel2, int64_t width);

    // names are those of channel 1 and channel 2 ("Vstup_1", "Vstup_2");
    // lineEnd ends every line (FileStore::newLineEnd()).
    CsvExport(const SampleRing &channel1, const SampleRing &channel2, const Span &span,
              const std::array<std::string, 2> &names, std::string lineEnd);
    // The same with the samples' times (copied), and the names of the two
    // time columns: they are written when a sample of the span has a time.
    CsvExport(const SampleRing &channel1, const SampleRing &channel2, const Span &span,
              const std::array<std::string, 2> &names, std::string lineEnd, const SampleTimes &times,
              const std::array<std::string, 2> &timeNames);
    // Whether the text has the time columns.
    bool hasTimes() const { return m_timed; }

    // Appends the next block of text to text, the header first; false, and
    // nothing appended, when the text is complete or short of memory.
    bool next(std::string &text);
    // The copy of the samples, or a block of text, could not have its
    // memory: the text is not complete.
    bool isShortOfMemory() const { return m_shortOfMemory; }
    // The share of the positions written, 0 to 1.
    double progress() const;

private:
    // Appends the header or the next block to text. When the string cannot
    // grow, its std::bad_alloc passes through with the export unchanged,
    // and the caller cuts text back.
    void appendBlock(std::string &text);

    Span m_span;
    std::string m_header;
    std::string m_lineEnd;
    bool m_headerDone = false;
    int64_t m_done = 0;
    // Each channel's kept samples of the span, and the offset in the span of
    // the first of them.
    std::array<std::vector<uint8_t>, 2> m_values;
    std::array<int64_t, 2> m_firstKept{};
    bool m_shortOfMemory = false;
    // The times, and the time 0 of the columns.
    bool m_timed = false;
    SampleTimes m_times;
    int64_t m_origin = 0;
};
