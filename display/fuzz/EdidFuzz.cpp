// libFuzzer target for the EDID reader and the rules that read it. Any
// input is handed over as an output's EDID. Beyond the sanitizers' own
// checks, what is read must stay within what its fields can hold, and an
// EDID that cannot be read gives no finding.

#include "Edid.h"
#include "PanelRules.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "==== EDID check failed: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace displaycheck;
    const std::span<const std::uint8_t> blob(data, size);
    const std::optional<Edid> edid = ReadEdid(blob);
    if (edid) {
        if (size < EdidBlockSize) {
            Fail("read from less than a block");
        }
        if (edid->preferred && (edid->preferred->width <= 0 || edid->preferred->width > 4095 ||
                                edid->preferred->height <= 0 || edid->preferred->height > 8190)) {
            Fail("a timing's size out of range");
        }
        if (edid->bitsPerColour && (*edid->bitsPerColour < 6 || *edid->bitsPerColour > 16)) {
            Fail("bits per colour out of range");
        }
        if (edid->monitorName && (edid->monitorName->empty() || edid->monitorName->size() > 13)) {
            Fail("a name longer than its descriptor");
        }
    }

    OutputFacts facts;
    facts.output = "HDMI-1";
    facts.edid.assign(data, data + size);
    facts.broadcastRgb = "Automatic";
    facts.mode = PixelSize{1920, 1080};
    const CheckLines lines = OutputLines(facts.output, facts);
    if (!edid && lines.findings.size() > 1) {
        Fail("an unreadable EDID gave a finding of its own");
    }
    return 0;
}
