/*
 * Tests the marker texts made from a scan report as CSV, EDL and FCPXML, and the writing of them
 * to disk. The CSV and EDL tests read the text back with the small strict parsers defined here and
 * compare fields, with literal comparisons for the short cases. FCPXML is compared as literal text
 * or fragments and validated by xmllint. The file tests each work in a temporary directory of
 * their own and count its entries, so a leftover working file shows up as a wrong count.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "LumivaneKit/pipeline/MarkerExporter.h"
#include "LumivaneKit/platform/file/PosixFile.h"
#include "pipeline/ReportFixtures.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

namespace lumivane {
namespace {
using test::sampleIssue;
using test::sampleMedia;
using test::sampleReport;

// ---------------------------------------------------------------- Resolve CSV

/// Reads CSV text (quoted fields may hold commas and doubled quotes; rows end in CR LF).
std::vector<std::vector<std::string>> parseCSV(const std::string& text) {
    // row and field collect the record being read and reach rows only at a CR LF outside quotes.
    // For example, a,"b""c" followed by CR LF gives one row with the fields a and b"c.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the single one, or its first half would
            // end the quoted field. The extra step of i skips the second half.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Commas and line breaks inside quotes land here as plain text and split nothing.
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
            ++i;
        } else {
            // A CR or LF on its own outside quotes is kept as field text, so a wrong line end
            // shows up as a wrong field or row count.
            field += c;
        }
    }
    // Both buffers are empty only when the last record was closed by CR LF. A remainder fails the
    // test but is not added to the rows returned.
    EXPECT_TRUE(row.empty() && field.empty() && !quoted) << "text does not end with CR LF";
    return rows;
}

TEST(ResolveCSV, WritesTheHeaderAndOneRowPerFindingExactly) {
    // End frames are inclusive: 50 to 52 is three frames, so Record Out is frame 53, or
    // 00:00:02:03 at 25 fps. The second finding ends before it starts and still gets one frame,
    // from 1510 (00:01:00:10) to 1511.
    auto report = sampleReport(sampleMedia(25.0),
                               {sampleIssue(QCSeverity::critical, 50, 52, "Flash frame", QCCategory::flashFrame,
                                            "Luma spike.", "Remove the frame."),
                                sampleIssue(QCSeverity::info, 1510, 1500, "Title", QCCategory::titleTypo)});
    EXPECT_EQ(MarkerExporter::generateResolveCSV(report),
              "#,Record In,Record Out,Duration,Color,Name,Notes,Category,Severity\r\n"
              "1,00:00:02:00,00:00:02:03,00:00:00:03,Red,\"[Flash Frame] Flash frame\",\"Luma spike. Fix: Remove the "
              "frame.\",\"Flash Frame\",Critical\r\n"
              "2,00:01:00:10,00:01:00:11,00:00:00:01,Cyan,\"[Lower-Third Typo] Title\",\"Detail text. Fix: Fix "
              "it.\",\"Lower-Third Typo\",Info\r\n");

    EXPECT_EQ(MarkerExporter::generateResolveCSV(sampleReport(sampleMedia(), {})),
              "#,Record In,Record Out,Duration,Color,Name,Notes,Category,Severity\r\n");
}

TEST(ResolveCSV, QuotingSurvivesCommasQuotesAndLineBreaks) {
    auto report = sampleReport(
        sampleMedia(29.97),
        {sampleIssue(QCSeverity::warning, 0, 0, "Say \"Hello, World\"", QCCategory::titleTypo,
                     "Line one\nline two\r\nthree", "a, \"b\""),
         sampleIssue(QCSeverity::pass, 1800, 1801, "Pipe | stays", QCCategory::deadFrame)});
    const auto rows = parseCSV(MarkerExporter::generateResolveCSV(report));
    ASSERT_EQ(rows.size(), 3u);
    // Nine columns as in the header; a comma or quote that escaped its quoting would change the
    // count.
    for (const auto& row : rows) EXPECT_EQ(row.size(), 9u);
    EXPECT_EQ(rows[1][5], "[Lower-Third Typo] Say \"Hello, World\"");
    // Each line break character becomes one space, so the CR LF before "three" leaves two.
    EXPECT_EQ(rows[1][6], "Line one line two  three Fix: a, \"b\"");
    EXPECT_EQ(rows[1][4], "Yellow");
    EXPECT_EQ(rows[1][8], "Warning");
    // 29.97 material still gets ":" timecodes counted at 30 in the CSV.
    EXPECT_EQ(rows[2][1], "00:01:00:00");
    // The pipe is kept here, while the EDL has to replace it because it separates fields there.
    EXPECT_EQ(rows[2][5], "[Dead Black/White] Pipe | stays");
    EXPECT_EQ(rows[2][4], "Green");
    EXPECT_EQ(rows[2][8], "Pass");
}

// ---------------------------------------------------------------- CMX3600 EDL

struct EdlEvent {
    // The number without its leading zeros, since the reader converts it to an integer.
    int number = 0;
    // Timecodes stay text, so the tests compare the separator before the frames as well as the
    // digits.
    std::string sourceIn, sourceOut, recordIn, recordOut;
    std::string clipName;
    // Taken from the LOC line, where the colour is in capitals and the text holds title and
    // detail.
    std::string locTimecode, locColour, locText;
    // Taken from the line starting with |C:, which repeats the colour in mixed case and carries
    // the title alone.
    std::string resolveColour, markerName;
    long long durationFrames = 0;
};

// The parsed list. dropFrame comes from the FCM line and decides which timecode separator the
// reader accepts in the events.
struct Edl {
    std::string title;
    bool dropFrame = false;
    std::vector<EdlEvent> events;
};

/// A strict reader of the EDL as written: CR LF line ends, the header, then five-line events.
Edl readEDL(const std::string& text) {
    // The piece after the last CR LF is kept too, so a text that ends properly yields an empty
    // last line. A list without events therefore splits into three lines: title, FCM and the empty
    // one.
    Edl edl;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    for (const auto& line : lines) {
        // The split consumed each CR LF pair, so a CR or LF still present stands alone.
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) {
            throw std::runtime_error("bare line break in: " + line);
        }
    }
    // Nothing follows the last line, which is empty: the text ends with one CR LF.
    if (lines.size() < 3 || !lines.back().empty()) throw std::runtime_error("EDL must end with CR LF");
    // The match holds iterators into the matched line, not copies. The captures are copied into
    // strings before the next match overwrites them, and lines stays unchanged meanwhile.
    std::smatch m;
    if (!std::regex_match(lines[0], m, std::regex("TITLE: (.*)"))) throw std::runtime_error("bad title");
    edl.title = m[1];
    if (lines[1] == "FCM: DROP FRAME") {
        edl.dropFrame = true;
    } else if (lines[1] != "FCM: NON-DROP FRAME") {
        throw std::runtime_error("bad FCM: " + lines[1]);
    }
    if (!lines[2].empty()) throw std::runtime_error("header must end with an empty line");
    // The count is 3 + 5n. One event gives eight lines, the eighth being the empty piece after the
    // final CR LF, which doubles as the blank line closing that event.
    if ((lines.size() - 3) % 5 != 0) throw std::runtime_error("events must have five lines");

    // Drop-frame timecodes have a semicolon before the frames, the others a colon. The one pattern
    // serves all five timecodes of an event, so a list that mixes the two is rejected.
    const std::string tc = edl.dropFrame ? R"((\d\d:\d\d:\d\d;\d\d))" : R"((\d\d:\d\d:\d\d:\d\d))";
    // Three digits or more: numbers are padded to three but may grow beyond 999. The runs of
    // blanks are matched literally, so a changed column width fails.
    const std::regex eventLine(R"((\d{3,})  001      V     C        )" + tc + " " + tc + " " + tc + " " + tc);
    const std::regex clipLine(R"(\* FROM CLIP NAME: (.*))");
    const std::regex locLine(R"(\* LOC: )" + tc + R"( (RED|YELLOW|CYAN|GREEN)    \[Lumivane\] (.*))");
    // The marker name may not hold a pipe, because the next pipe begins the duration field.
    const std::regex markerLine(R"( \|C:ResolveColor(Red|Yellow|Cyan|Green) \|M:([^|]*) \|D:(\d+))");
    for (std::size_t i = 3; i < lines.size(); i += 5) {
        EdlEvent e;
        // The reader throws on a malformed line instead of skipping it; gtest turns the escaped
        // exception into a failure that shows the line.
        if (!std::regex_match(lines[i], m, eventLine)) throw std::runtime_error("bad event line: " + lines[i]);
        e.number = std::stoi(m[1]);
        e.sourceIn = m[2], e.sourceOut = m[3], e.recordIn = m[4], e.recordOut = m[5];
        if (!std::regex_match(lines[i + 1], m, clipLine)) throw std::runtime_error("bad clip line: " + lines[i + 1]);
        e.clipName = m[1];
        if (!std::regex_match(lines[i + 2], m, locLine)) throw std::runtime_error("bad LOC line: " + lines[i + 2]);
        e.locTimecode = m[1], e.locColour = m[2], e.locText = m[3];
        if (!std::regex_match(lines[i + 3], m, markerLine)) throw std::runtime_error("bad |C: line: " + lines[i + 3]);
        e.resolveColour = m[1], e.markerName = m[2], e.durationFrames = std::stoll(m[3]);
        if (!lines[i + 4].empty()) throw std::runtime_error("event must end with an empty line");
        edl.events.push_back(e);
    }
    return edl;
}

TEST(CMX3600EDL, TimecodesMatchTheFindingsAtCommonRates) {
    struct Case {
        double fps;
        std::int64_t in, end;
        bool dropFrame;
        const char* inTC;
        const char* outTC;
    };
    // The out point is one past the inclusive end: 48 to 71 at 23.976 ends at 72 / 24 = 3 s.
    // Drop-frame counting skips two numbers a minute at 29.97 and four at 59.94, except in each
    // tenth minute. So frame 1800 reads 00:01:00;02 and frame 3600 reads 00:01:00;04, while frame
    // 17982 is exactly 00:10:00;00.
    const Case cases[] = {
        {23.976, 48, 71, false, "00:00:02:00", "00:00:03:00"},
        {25.0, 100, 100, false, "00:00:04:00", "00:00:04:01"},
        {25.0, 89999, 90000, false, "00:59:59:24", "01:00:00:01"},
        {29.97, 1800, 1801, true, "00:01:00;02", "00:01:00;04"},
        {29.97, 17982, 17982, true, "00:10:00;00", "00:10:00;01"},
        {59.94, 3600, 3603, true, "00:01:00;04", "00:01:00;08"},
        {60.0, 3600, 3659, false, "00:01:00:00", "00:01:01:00"},
    };
    for (const Case& c : cases) {
        // The cases share the same assertion lines, so the trace tells which rate and frame
        // failed.
        SCOPED_TRACE(testing::Message() << c.fps << " fps, frame " << c.in);
        auto report = sampleReport(sampleMedia(c.fps), {sampleIssue(QCSeverity::warning, c.in, c.end, "Jump")});
        const Edl edl = readEDL(MarkerExporter::generateCMX3600EDL(report));
        EXPECT_EQ(edl.title, "LUMIVANE QC - Spot_v4.mov");
        EXPECT_EQ(edl.dropFrame, c.dropFrame);
        ASSERT_EQ(edl.events.size(), 1u);
        const EdlEvent& e = edl.events[0];
        // Source and record times are the same, since a marker is placed at its own position in
        // the clip.
        EXPECT_EQ(e.sourceIn, c.inTC);
        EXPECT_EQ(e.sourceOut, c.outTC);
        EXPECT_EQ(e.recordIn, c.inTC);
        EXPECT_EQ(e.recordOut, c.outTC);
        EXPECT_EQ(e.locTimecode, c.inTC);
        EXPECT_EQ(e.durationFrames, c.end - c.in + 1);
    }
}

TEST(CMX3600EDL, EventsCarryColoursCleanTextAndNumbers) {
    // Covers a finding that ends before it starts, one at a negative frame, and text with pipes,
    // quotes and a line break.
    std::vector<QCIssue> issues = {
        sampleIssue(QCSeverity::critical, 10, 5, "A | B \"q\"", QCCategory::flashFrame, "two\nlines | x"),
        sampleIssue(QCSeverity::info, -4, -4, "neg"),
    };
    // Brings the total to 1002 so that the numbering passes 999. Starting at frame 20000 keeps
    // these behind the first two after sorting.
    for (int i = 0; i < 1000; ++i) issues.push_back(sampleIssue(QCSeverity::pass, 20000 + i, 20000 + i, "p"));
    // The line break in the media name would split the TITLE and clip name lines; it has to come
    // out as a space.
    auto report = sampleReport(sampleMedia(25.0, "Client\nCut.mov"), issues);
    const std::string text = MarkerExporter::generateCMX3600EDL(report);
    const Edl edl = readEDL(text);
    ASSERT_EQ(edl.events.size(), 1002u);
    EXPECT_EQ(edl.title, "LUMIVANE QC - Client Cut.mov");

    const EdlEvent& first = edl.events[0];  // the report sorts by start time: the negative one comes first
    EXPECT_EQ(first.number, 1);
    // Frame -4 is raised to zero, as a timecode has no negative form.
    EXPECT_EQ(first.recordIn, "00:00:00:00");
    EXPECT_EQ(first.locColour, "CYAN");
    EXPECT_EQ(first.resolveColour, "Cyan");

    const EdlEvent& critical = edl.events[1];
    EXPECT_EQ(critical.clipName, "Client Cut.mov");
    EXPECT_EQ(critical.recordIn, "00:00:00:10");
    EXPECT_EQ(critical.recordOut, "00:00:00:11");  // an end before the start gives a one-frame marker
    EXPECT_EQ(critical.durationFrames, 1);
    EXPECT_EQ(critical.locColour, "RED");
    // Pipes become slashes and the line break a space, while quotes stay. Title and detail are
    // joined by a dash.
    EXPECT_EQ(critical.locText, "A / B \"q\" - two lines / x");
    EXPECT_EQ(critical.resolveColour, "Red");
    EXPECT_EQ(critical.markerName, "A / B \"q\"");

    EXPECT_EQ(edl.events[998].number, 999);
    EXPECT_EQ(edl.events[999].number, 1000);
    // Searched in the raw text because the parsed number has lost its padding. Two blanks follow
    // the number whether it has three digits or four.
    EXPECT_NE(text.find("\r\n1000  001      V     C        "), std::string::npos);
    EXPECT_NE(text.find("\r\n999  001      V     C        "), std::string::npos);
    EXPECT_NE(text.find("\r\n002  001      V     C        "), std::string::npos);

    // Without findings the blank line after the header is left out too, so the text ends right
    // after the FCM line.
    EXPECT_EQ(MarkerExporter::generateCMX3600EDL(sampleReport(sampleMedia(29.97), {})),
              "TITLE: LUMIVANE QC - Spot_v4.mov\r\nFCM: DROP FRAME\r\n");
}

// ---------------------------------------------------------------- FCPXML

TEST(FCPXML, WritesTheProjectLineByLine) {
    VideoMediaInfo media = sampleMedia(29.97, "R&D <cut>.mov");
    // The path is escaped twice in the source address: blanks and angle brackets are
    // percent-encoded for the URL, while the ampersand stays and is then escaped for XML.
    media.url = "/tmp/R&D <cut>.mov";
    // At 1001/30000 s a frame, 300 frames last 300300/30000s, the duration expected on asset,
    // sequence and clip.
    media.totalFrames = 300;
    media.hasAudioTrack = true;
    // An audio track without a known channel count or rate is written as one channel at 48000.
    media.audioChannels = 0;
    media.audioSampleRate = 0;
    // Frames 3 to 4 give a start of 3 x 1001 = 3003 and a duration of 2 x 1001 = 2002. The second
    // finding ends before it starts and gets one frame, 1001. Only the critical one carries the
    // completed attribute, and the line break in its note is kept.
    auto report = sampleReport(media, {sampleIssue(QCSeverity::critical, 3, 4, "It's \"bad\"", QCCategory::flashFrame,
                                                   "Two\nlines & more", "Cut <it>"),
                                       sampleIssue(QCSeverity::warning, 30, 29, "A | B")});
    EXPECT_EQ(MarkerExporter::generateFCPXML(report),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE fcpxml>\n"
              "<fcpxml version=\"1.10\">\n"
              "  <resources>\n"
              "    <format id=\"r1\" name=\"FFVideoFormat1080p30\" frameDuration=\"1001/30000s\" width=\"1920\" "
              "height=\"1080\"/>\n"
              "    <asset id=\"r2\" name=\"R&amp;D &lt;cut&gt;\" start=\"0s\" duration=\"300300/30000s\" "
              "hasVideo=\"1\" hasAudio=\"1\" audioSources=\"1\" audioChannels=\"1\" audioRate=\"48000\" "
              "format=\"r1\">\n"
              "      <media-rep kind=\"original-media\" src=\"file:///tmp/R&amp;D%20%3Ccut%3E.mov\"/>\n"
              "    </asset>\n"
              "  </resources>\n"
              "  <library>\n"
              "    <event name=\"Lumivane QC\">\n"
              "      <project name=\"R&amp;D &lt;cut&gt; - QC Markers\">\n"
              "        <sequence format=\"r1\" duration=\"300300/30000s\" tcStart=\"0s\" tcFormat=\"DF\">\n"
              "          <spine>\n"
              "            <asset-clip ref=\"r2\" offset=\"0s\" name=\"R&amp;D &lt;cut&gt;\" "
              "duration=\"300300/30000s\" start=\"0s\">\n"
              "              <marker start=\"3003/30000s\" duration=\"2002/30000s\" value=\"[CRITICAL] It&apos;s "
              "&quot;bad&quot;\" completed=\"0\" note=\"Two\nlines &amp; more | Fix: Cut &lt;it&gt;\"/>\n"
              "              <marker start=\"30030/30000s\" duration=\"1001/30000s\" value=\"[WARNING] A | B\" "
              "note=\"Detail text. | Fix: Fix it.\"/>\n"
              "            </asset-clip>\n"
              "          </spine>\n"
              "        </sequence>\n"
              "      </project>\n"
              "    </event>\n"
              "  </library>\n"
              "</fcpxml>\n");
}

TEST(FCPXML, RatesAudioAttributesAndEmptyReports) {
    struct Case {
        double fps;
        const char* frameDuration;
        const char* formatName;
        const char* tcFormat;
    };
    // NTSC rates are written over 1001, whole rates as 100 over a hundred times the rate. A rate
    // of zero is treated as 1 fps, which avoids a zero denominator.
    const Case cases[] = {
        {23.976, "1001/24000s", "FFVideoFormat1080p24", "NDF"},
        {25.0, "100/2500s", "FFVideoFormat1080p25", "NDF"},
        {59.94, "1001/60000s", "FFVideoFormat1080p60", "DF"},
        {0.0, "100/100s", "FFVideoFormat1080p1", "NDF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        VideoMediaInfo media = sampleMedia(c.fps);
        media.hasAudioTrack = false;
        // With no frames the duration must still be one frame, so it is expected to begin with the
        // frame duration itself.
        media.totalFrames = 0;
        const std::string xml = MarkerExporter::generateFCPXML(sampleReport(media, {}));
        EXPECT_NE(xml.find(std::string("frameDuration=\"") + c.frameDuration + "\""), std::string::npos) << xml;
        EXPECT_NE(xml.find(std::string("name=\"") + c.formatName + "\""), std::string::npos);
        EXPECT_NE(xml.find(std::string("tcFormat=\"") + c.tcFormat + "\""), std::string::npos);
        // One frame at least, and only hasAudio="0" without an audio track.
        EXPECT_NE(xml.find(std::string("duration=\"") + c.frameDuration), std::string::npos);
        EXPECT_NE(xml.find("hasVideo=\"1\" hasAudio=\"0\" format=\"r1\""), std::string::npos);
        EXPECT_EQ(xml.find("<marker"), std::string::npos);
        // The clip element opens and closes with nothing between, even without markers.
        EXPECT_NE(xml.find("start=\"0s\">\n            </asset-clip>"), std::string::npos);
    }
    VideoMediaInfo surround = sampleMedia(25.0);
    surround.audioChannels = 6;
    // The rate is cut to a whole number, not rounded: 44100.9 gives 44100.
    surround.audioSampleRate = 44100.9;
    EXPECT_NE(MarkerExporter::generateFCPXML(sampleReport(surround, {}))
                  .find("hasAudio=\"1\" audioSources=\"1\" audioChannels=\"6\" audioRate=\"44100\" format=\"r1\""),
              std::string::npos);
}

TEST(FCPXML, ValidatesAgainstTheFormatDTD) {
    // The FCPXML 1.10 DTD lies in the shared fixtures beside the checkout;
    // LUMIVANE_FCPXML_DTD names another copy.
    const char* fromEnvironment = std::getenv("LUMIVANE_FCPXML_DTD");
    // A variable that is set but empty counts as not set.
    const std::string dtd = fromEnvironment && *fromEnvironment
                                ? std::string(fromEnvironment)
                                : std::string(LUMIVANE_SHARED_FIXTURE_DIR) + "/FCPXMLv1_10.dtd";
    // A missing DTD fails the test rather than skipping it, so validation cannot drop out
    // unnoticed.
    ASSERT_TRUE(std::filesystem::exists(dtd)) << "the FCPXML 1.10 DTD is missing: " << dtd;
    test::TempDir dir;
    std::vector<QCIssue> issues;
    const QCSeverity severities[] = {QCSeverity::critical, QCSeverity::warning, QCSeverity::info, QCSeverity::pass};
    for (int i = 0; i < 8; ++i) {
        // The title holds all five characters that XML escapes, and the eight findings use each
        // severity twice.
        issues.push_back(sampleIssue(severities[i % 4], i * 7, i * 7 + 2, "T<'&\">" + std::to_string(i),
                                     QCCategory::titleTypo, "D\nx", "F"));
    }
    VideoMediaInfo noAudio = sampleMedia(59.94, "a&b.mov");
    noAudio.hasAudioTrack = false;
    // The middle report has neither audio nor findings, so the optional attributes and an empty
    // clip are validated as well.
    const ScanReport reports[] = {sampleReport(sampleMedia(29.97), issues), sampleReport(noAudio, {}),
                                  sampleReport(sampleMedia(23.976), issues)};
    int n = 0;
    for (const ScanReport& report : reports) {
        const auto path = dir / ("markers" + std::to_string(n++) + ".fcpxml");
        MarkerExporter::exportTo(report, MarkerExportFormat::finalCutFCPXML, path);
        // --dtdvalid checks against the given file instead of a DTD named in the document, and
        // --nonet keeps xmllint off the network. Its exit code is non-zero when validation fails.
        const auto result = test::runCommand({"xmllint", "--noout", "--nonet", "--dtdvalid", dtd, path.string()});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(test::readFileBytes(path).find("todo-marker"), std::string::npos);
    }
}

// ---------------------------------------------------------------- writing files

TEST(MarkerExport, WritesEachFormatReplacingAnExistingFileAndReportsWriteFailures) {
    test::TempDir dir;
    auto report = sampleReport(sampleMedia(25.0), {sampleIssue(QCSeverity::warning, 5, 9, "W")});
    for (MarkerExportFormat format : MarkerExportFormat::allCases()) {
        const auto path = dir / ("out." + format.fileExtension());
        // The temporary stream is closed at the end of this statement, so the old contents are on
        // file before the export starts.
        std::ofstream(path) << "old contents that are longer than nothing at all";
        MarkerExporter::exportTo(report, format, path);
        // Comparing all bytes shows that the old text was replaced, not appended to, and that the
        // file equals the text made in memory.
        EXPECT_EQ(test::readFileBytes(path), MarkerExporter::generate(report, format));
    }
    // The location is used as given: no extension is added.
    MarkerExporter::exportTo(report, MarkerExportFormat::resolveCSV, dir / "plain");
    EXPECT_TRUE(std::filesystem::exists(dir / "plain"));
    // Nothing is left beside the files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
              4);
    // A missing parent directory is not created; the export throws.
    EXPECT_THROW(MarkerExporter::exportTo(report, MarkerExportFormat::premiereEDL, dir / "missing" / "x.edl"),
                 platform::FileError);

    // A disk that fills up: the export fails with the reason and the older file stays.
    const auto old = dir / "out.fcpxml";
    std::ofstream(old) << "the markers of the last delivery";
    try {
        // The FCPXML text is longer than 100 bytes, so the write breaks off partway. The object is
        // local to the try block and is destroyed before the handler and the checks below run.
        test::FileSizeLimit full(100);
        MarkerExporter::exportTo(report, MarkerExportFormat::finalCutFCPXML, old);
        // Reached only if the export returned normally, which would hide the failed write from the
        // caller.
        ADD_FAILURE() << "a write that fails must fail the export";
    } catch (const platform::FileError& error) {
        // EFBIG is the POSIX error for a write beyond the file size limit; the exception has to
        // carry it through unchanged.
        EXPECT_EQ(error.errorNumber(), EFBIG);
    }
    EXPECT_EQ(test::readFileBytes(old), "the markers of the last delivery");
    // Still the three exports and "plain": the partly written file has been removed as well.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
              4);
}

// The export is written beside its destination under a hidden name first: a destination
// named as long as the file system allows is written all the same, with nothing beside it.
TEST(MarkerExport, ADestinationUnderTheLongestNameIsWritten) {
    test::TempDir dir;
    std::string name;
    // The character takes three bytes in UTF-8, so 83 x 3 + 6 for "aa.csv" makes 255 bytes, the
    // usual limit for one name. A working name made by adding to this one would be too long.
    for (int i = 0; i < 83; ++i) name += "\u65E5";
    name += "aa.csv";
    ASSERT_EQ(name.size(), 255u);
    const auto report = sampleReport(sampleMedia(25.0), {sampleIssue(QCSeverity::warning, 5, 9, "W")});
    MarkerExporter::exportTo(report, MarkerExportFormat::resolveCSV, dir / name);
    EXPECT_EQ(test::readFileBytes(dir / name), MarkerExporter::generate(report, MarkerExportFormat::resolveCSV));
    // One entry means that the working file is gone and the text arrived under the full name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace lumivane
