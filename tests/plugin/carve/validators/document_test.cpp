// PDF to its last own "%%EOF" before the next start, HTML to its own closing tag, MIDI by its track chunks.
#include <gtest/gtest.h>

#include <string>

#include "measure.h"
#include "tools.h"

namespace {

using kv::carve::CheckHtml;
using kv::carve::CheckMid;
using kv::carve::CheckPdf;
using kv::test::measureAt;
using kv::test::sample;

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(CheckPdf, Samples) {
    for (const char* file : {"PDF.pdf", "PDF2.pdf"}) {
        const auto bytes = sample(file);
        if (bytes.empty()) GTEST_SKIP() << "no samples";
        EXPECT_EQ(measureAt(CheckPdf, bytes).length, bytes.size()) << file;
    }
}

// An incremental update and a linearized file hold several "%%EOF": the last before the next start ends it.
TEST(CheckPdf, LastEndBeforeTheNextStart) {
    const std::string first = "%PDF-1.4\n" + std::string(700, 'x') + "\n%%EOF\n";
    const std::string update = std::string(400, 'y') + "\n%%EOF\r\n";
    const auto updated = bytesOf(first + update);
    EXPECT_EQ(measureAt(CheckPdf, updated).length, updated.size());
    // The next start lies between the two: the first end is taken.
    EXPECT_EQ(measureAt(CheckPdf, updated, 4096, 1024).length, first.size());
    // "%%EOF" across a sector boundary.
    const auto straddling = bytesOf("%PDF-1.4\n" + std::string(500, 'z') + "%%EOF\n");
    EXPECT_EQ(measureAt(CheckPdf, straddling).length, straddling.size());
    // No end mark at all: not taken (it ran 50 MiB into what followed).
    EXPECT_EQ(measureAt(CheckPdf, bytesOf("%PDF-1.4\n" + std::string(3000, 'q'))).length, 0u);
}

TEST(CheckPdf, QpdfLinearized) {
    if (!kv::test::haveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const auto source = kv::test::samplesDir() + "/PDF.pdf";
    const kv::test::ScratchDir dir("kv_pdf");
    ASSERT_TRUE(dir.Run("qpdf --linearize '" + source + "' lin.pdf"));
    const auto bytes = kv::test::readFile(dir / "lin.pdf");
    EXPECT_EQ(measureAt(CheckPdf, bytes).length, bytes.size());
}

TEST(CheckHtml, ToTheClosingTag) {
    const auto lower = bytesOf("<html>\n<body>" + std::string(2000, 'h') + "</body>\n</html>\n");
    EXPECT_EQ(measureAt(CheckHtml, lower).length, lower.size());
    const auto upper = bytesOf("<!DOCTYPE html>\n<HTML><BODY>x</BODY></HTML>\r\n");
    EXPECT_EQ(measureAt(CheckHtml, upper).length, upper.size());
    EXPECT_EQ(measureAt(CheckHtml, bytesOf("<html>\n" + std::string(3000, 'n'))).length, 0u);
    EXPECT_EQ(measureAt(CheckHtml, bytesOf("<?xml version=\"1.0\"?><html></html>")).length, 0u);
}

// A page ends at its own closing tag within its gap to the next start: the first one its markup leaves outside
// a script element and a comment (a script may write the tag in a text of its own, and a script element that
// closes itself holds no script). Without its own there, at the last closing tag of the gap; only without any
// there, at its own beyond.
TEST(CheckHtml, OwnClosingTag) {
    const std::string page = "<!DOCTYPE html>\n<html><body><script>document.write('</html>');</script>" +
                             std::string(1500, 's') + "</body></html>\n";
    const std::string commented = "<html>\n<!-- ends with </html> -->" + std::string(700, 'c') + "</html>\n";
    const std::string upperScript = "<!doctype html>\n<HTML><SCRIPT type=\"text/javascript\">w('</HTML>')</SCRIPT>" +
                                    std::string(900, 'u') + "</HTML>\r\n";
    // "<scripts>" is no script element: the tag after it ends the page.
    const std::string notScript = "<html>\n<scripts>" + std::string(600, 'n') + "</html>\n<script></html>";
    const std::string mixed = "<html>\n" + std::string(2000, 'p') + "</HTML>\n" + std::string(100, 'q') + "</html>\r\n";
    // A footer whose script element closes itself, then what follows on the card: a PDF and another page,
    // whose script ends and whose closing tag follows.
    const std::string footer = "<!DOCTYPE html>\n<html lang=\"en\">\n<body>\n" + std::string(1200, 'f') +
                               "\n<script src=\"https://example.org/assets/magick.js\" crossorigin=\"anonymous\"/>\n"
                               "</body>\n</html>\n\n";
    const std::string quotedGreater =
        "<html>\n<script src=\"a.js?x>1\" defer />\n" + std::string(800, 'g') + "</html>\n";
    const std::string following = std::string(1024 - footer.size() % 1024, '\0') + "%PDF-1.5\n" +
                                  std::string(3000, 'd') + "<script>w()</script></html>\n";
    // No closing tag before the next start (at 1024): the page's own beyond it.
    const std::string late = "<html>\n" + std::string(1500, 'l') + "</html>\n";
    // The next start (at 512) before the page's own closing tag: the last closing tag before it, though a
    // script writes it.
    const std::string written = "<html><script>w('</html>')</script>" + std::string(600, 'w') + "</html>\n";
    const struct {
        const char* what;
        std::string text;
        uint64_t gap;      // to the next start
        uint64_t length;
    } kCases[] = {
        {"script writes the tag", page, UINT64_MAX, page.size()},
        {"a later tag", page + std::string(600, 't') + "</html>", UINT64_MAX, page.size()},
        {"comment", commented, UINT64_MAX, commented.size()},
        {"upper-case script", upperScript, UINT64_MAX, upperScript.size()},
        {"no script element", notScript, UINT64_MAX, notScript.find("</html>") + 8},
        {"either case", mixed, UINT64_MAX, mixed.find("</HTML>") + 8},
        {"self-closing script", footer + following, (footer.size() + 1023) / 1024 * 1024, footer.size()},
        {"self-closing script, no gap known", footer + following, UINT64_MAX, footer.size()},
        {"quoted >", quotedGreater, UINT64_MAX, quotedGreater.size()},
        {"own tag beyond the gap", late, 1024, late.size()},
        {"last tag of the gap", written, 512, written.find("</html>") + 7},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(measureAt(CheckHtml, bytesOf(c.text), 4096, c.gap).length, c.length) << c.what;
}

// An XML document that starts with a doctype ends at the end tag of the root element the doctype names, at
// its own depth and outside comments and CDATA sections, and the blank lines after it: a D-Bus interface
// ("<!DOCTYPE node") before a PDF is not run on into it.
TEST(CheckHtml, DoctypeDocumentsEndAtTheirRootsEndTag) {
    const std::string dbus =
        "<!DOCTYPE node PUBLIC\n\"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
        "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\" [\n"
        "  <!ENTITY ERROR_GENERAL \"org.example.Denied\">\n]>\n"
        "<node name=\"/\" xmlns:doc=\"http://www.freedesktop.org/dbus/1.0/doc.dtd\">\n"
        "  <!-- an example: <node name=\"x\"></node> -->\n"
        "  <interface name=\"org.example.Transaction\">\n" + std::string(900, ' ') +
        "    <doc:para><![CDATA[ a child </node> ]]></doc:para>\n"
        "    <node name=\"child\"/>\n    <node name=\"nested\">\n      <interface name=\"x\"/>\n    </node >\n"
        "  </interface>\n</node>\n\n";
    const std::string pdf = std::string(512 - dbus.size() % 512, '\0') + "%PDF-1.4\n" + std::string(2000, 'p');
    const std::string svg = "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\">\n<svg width=\"10\">"
                            "<svg x=\"1\"><rect/></svg>" + std::string(700, ' ') + "</svg>\n";
    const std::string nodes = "<!DOCTYPE nodes>\n<nodes>" + std::string(600, 'n') + "</node></nodes>\r\n";
    const std::string unclosed = "<!DOCTYPE node>\n<node>" + std::string(3000, 'u');
    const struct {
        const char* what;
        std::string text;
        uint64_t gap;
        uint64_t length;
    } kCases[] = {
        {"D-Bus interface, then a PDF", dbus + pdf, (dbus.size() + 511) / 512 * 512, dbus.size()},
        {"D-Bus interface, gap unknown", dbus + pdf, UINT64_MAX, dbus.size()},
        {"nested root name", svg, UINT64_MAX, svg.size()},
        {"another element's name begins alike", nodes, UINT64_MAX, nodes.size()},
        {"no end tag", unclosed, UINT64_MAX, 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(measureAt(CheckHtml, bytesOf(c.text), 4096, c.gap).length, c.length) << c.what;
}

// A header chunk and three tracks of 100, 200 and 300 bytes: 14 + 108 + 208 + 308.
TEST(CheckMid, ByItsTracks) {
    std::vector<uint8_t> mid{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0, 96};
    for (const uint32_t length : {100u, 200u, 300u}) {
        const uint8_t header[] = {'M', 'T', 'r', 'k', 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
        mid.insert(mid.end(), std::begin(header), std::end(header));
        mid.insert(mid.end(), length, 0x90);
    }
    EXPECT_EQ(measureAt(CheckMid, mid).length, 638u);
    auto fewer = mid;
    fewer[11] = 4;   // a fourth track that is not there
    EXPECT_EQ(measureAt(CheckMid, fewer).length, 0u);
}

}  // namespace
