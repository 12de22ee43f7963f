"""The panel's facts end to end: output properties (EDID, Broadcast RGB, max
bpc, scaling mode) planted on the first output through randr_probe, and
what --check-display and the program at start make of them."""

from realdisplay.checks import check, poll
from realdisplay.expected import GREY, SCREEN
from realdisplay.screens import RandR
from .registry import case
from .screens import ROOM, run_option, start_with_stderr


def edid(bits=8, native=SCREEN, name="FENDRAL TEST", checksum_off=0, hdmi=False):
    """An EDID 1.4 of a DisplayPort monitor "FDL" that takes `bits` per
    colour (None: not said) with `native` as its preferred timing; its
    checksum off by `checksum_off`. With `hdmi`, an HDMI sink's: a CTA-861
    extension with HDMI's vendor block follows."""
    depth = {None: 0, 6: 1, 8: 2, 10: 3, 12: 4, 14: 5, 16: 6}[bits]
    width, height = native
    block = bytes([0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,  # header
                   0x18, 0x8C, 0x01, 0x00, 0, 0, 0, 0,  # FDL, product 1, serial 0
                   1, 35, 1, 4,                          # week 1 of 2025, EDID 1.4
                   0x80 | depth << 4 | 5,                # digital, depth, DisplayPort
                   60, 34, 120, 0x06])                   # 60 x 34 cm, gamma 2.2, features
    block += bytes(10) + bytes(3) + bytes([1]) * 16      # colour points, timings
    timing = bytes([0x02, 0x3A, width & 0xFF, 0x18, (width >> 8) << 4 | 0x01,
                    height & 0xFF, 0x2D, (height >> 8) << 4, 0x58, 0x2C, 0x45, 0,
                    0x0F, 0x28, 0x21, 0, 0, 0x1E])
    text = name.encode("ascii")[:13]
    text = (text + b"\n" + b" " * 13)[:13]
    named = bytes([0, 0, 0, 0xFC, 0]) + text
    dummy = bytes([0, 0, 0, 0x10, 0]) + bytes(13)
    block += timing + named + dummy + dummy + bytes([1 if hdmi else 0])  # extensions
    blob = block + bytes([(checksum_off - sum(block)) % 256])
    if hdmi:
        # CTA-861 revision 3, data blocks up to byte 10: vendor, HDMI 00-0C-03
        cta = bytes([0x02, 0x03, 10, 0x00, 0x65, 0x03, 0x0C, 0x00, 0x10, 0x00])
        cta += bytes(127 - len(cta))
        blob += cta + bytes([-sum(cta) % 256])
    return blob.hex()


def check_display_says(fx, planted, lines, code_wanted):
    code, out, err = run_option(fx, "--check-display")
    for line in lines:
        check(line in out.splitlines(),
              f"--check-display with {planted} does not say {line!r}: {out!r}")
    check(code == code_wanted and err == "",
          f"--check-display with {planted}: exit {code}, stderr {err!r}, {out!r}")


def start_says(fx, planted, findings):
    """The program at start tells the findings on standard error, and
    nothing else; the field is grey 128 as always."""
    app = start_with_stderr(fx)
    app.wait_field(GREY, what=f"the grey field with {planted}, no banner")
    if findings:
        poll(lambda: (all(f in app.stderr() for f in findings), app.stderr()), 10,
             f"the findings with {planted}")
    app.barrier()
    lines = app.stderr().splitlines()
    check(lines == ["fendral: " + f for f in findings],
          f"standard error with {planted}: {lines}")
    app.stop()


PANEL = "screen 'screen': "
LIMITED = ("levels 0 to 16 show as one, and 235 to 255 as one; where the panel stretches the "
           "range back, only 220 of the 256 levels stay distinct")
MONITOR = PANEL + 'the monitor is "FENDRAL TEST" (FDL, EDID 1.4)'
NATIVE = PANEL + "the mode 1280x800 is the panel's native one"
EIGHT = PANEL + "the panel takes 8 bits per colour (its EDID): every level reaches it as it is"

# What the output's properties say: planted, what --check-display says, its
# exit code, and the findings at start.
PANEL_CASES = {
    "range_told": [
        ("Broadcast RGB=Limited 16:235",
         [PANEL + 'Broadcast RGB is "Limited 16:235", limited range (16 to 235): ' + LIMITED], 1,
         [PANEL + 'Broadcast RGB is "Limited 16:235", limited range (16 to 235): ' + LIMITED]),
        ("Broadcast RGB=Full",
         [PANEL + 'Broadcast RGB is "Full": full range, every level goes out as it is'], 0, []),
        ("Broadcast RGB=Automatic",
         [PANEL + 'Broadcast RGB is "Automatic": the driver picks the range; on HDMI at a '
          "television mode (1280x720, 1920x1080, 3840x2160, ...) it sends limited range (16 to "
          "235), where levels 0 to 16 show as one, and 235 to 255 as one; this output is not "
          "HDMI"], 0, []),
    ],
    "panel_depth_told": [
        ("EDID=" + edid(bits=6),
         [MONITOR, NATIVE], 1,
         [PANEL + "a 6-bit panel (its EDID says 6 bits per colour), it dithers: 62 and 63 may "
          "flicker or show as a pattern"]),
        ("EDID=" + edid(bits=8), [MONITOR, EIGHT, NATIVE], 0, []),
        ("EDID=" + edid(bits=10),
         [MONITOR, PANEL + "the panel takes 10 bits per colour (its EDID): every level reaches "
          "it as it is", NATIVE], 0, []),
        ("EDID=" + edid(bits=None),
         [MONITOR, PANEL + "its EDID 1.4 does not say the panel's bits per colour", NATIVE], 0,
         []),
        # A broken EDID: no finding.
        ("EDID=" + edid(bits=6, checksum_off=1),
         [PANEL + "its EDID (128 bytes) cannot be read: nothing is known from it"], 0, []),
    ],
    "link_depth_told": [
        ("max bpc=6",
         [PANEL + "max bpc is 6: the link carries at most 6 bits per colour, so the driver "
          "dithers or drops the low bits: 62 and 63 may show the same, flicker or show as a "
          "pattern"], 1,
         [PANEL + "max bpc is 6: the link carries at most 6 bits per colour, so the driver "
          "dithers or drops the low bits: 62 and 63 may show the same, flicker or show as a "
          "pattern"]),
        ("max bpc=12", [PANEL + "max bpc is 12: the link carries up to 12 bits per colour"], 0,
         []),
    ],
    "scaling_told": [
        ("EDID=" + edid(native=(3840, 2160)),
         [MONITOR, EIGHT], 1,
         [PANEL + "the mode 1280x800 is not the panel's native 3840x2160, so it is scaled: "
          "neighbouring pixels are blended"]),
        ("EDID=" + edid(native=(1280, 800)), [MONITOR, EIGHT, NATIVE], 0, []),
        ("EDID=" + edid(native=(3840, 2160)) + " + scaling mode=Center",
         [MONITOR, EIGHT, PANEL + "the mode 1280x800 is shown unscaled in the middle of the "
          'panel\'s native 3840x2160 (scaling mode "Center")'], 0, []),
    ],
}


def panel_properties_told(fx, rows):
    """Each property planted on the output (randr_probe holds it while the
    tests need it): --check-display says what it means, exits 1 on a
    finding, and the program tells the finding at start; taken away, the
    check says what it says with none of them."""
    randr = RandR(fx.session)
    code, bare, err = run_option(fx, "--check-display")
    check(code == 0 and err == "", f"--check-display with nothing planted: exit {code}, {err!r}")
    for planted, lines, code_wanted, findings in rows:
        planted = planted.split(" + ")
        names = [p.split("=")[0] for p in planted]
        shown = " + ".join(p if len(p) < 40 else p[:40] + "..." for p in planted)
        for p in planted:
            randr("set " + p)
        check_display_says(fx, shown, lines, code_wanted)
        start_says(fx, shown, findings)
        for name in names:
            randr("unset " + name)
        code, out, err = run_option(fx, "--check-display")
        check(code == 0 and out == bare,
              f"--check-display with {names} taken away: exit {code}, {out!r}, not {bare!r}")
    start_says(fx, "nothing planted", [])


for _name, _rows in PANEL_CASES.items():
    case(wms=("none",), name=_name)(lambda fx, rows=_rows: panel_properties_told(fx, rows))


@case(wms=("none",), screen=ROOM)
def automatic_range_on_hdmi_told(fx):
    """"Automatic" on an HDMI sink (its EDID's CTA block says so) at a
    television mode is limited range: a finding; at a computer mode it is
    only told."""
    randr = RandR(fx.session)
    randr("mode 1920 1080")
    fx.session.screen = (1920, 1080)
    automatic = PANEL + 'Broadcast RGB is "Automatic"'
    tv = ("EDID=" + edid(native=(1920, 1080), hdmi=True) + " + Broadcast RGB=Automatic")
    at_tv = (automatic + ": at 1920x1080, a television mode, the driver sends limited range "
             "over HDMI (16 to 235): " + LIMITED)
    panel_properties_told(fx, [
        (tv, [at_tv], 1, [at_tv]),
    ])
    randr("mode 1920 1200")
    fx.session.screen = (1920, 1200)
    told = (automatic + ": the driver picks the range; on HDMI at a television mode (1280x720, "
            "1920x1080, 3840x2160, ...) it sends limited range (16 to 235), where levels 0 to 16 "
            "show as one, and 235 to 255 as one")
    scaled = (PANEL + "the mode 1920x1200 is not the panel's native 1920x1080, so it is scaled: "
              "neighbouring pixels are blended")
    panel_properties_told(fx, [
        (tv, [told, scaled], 1, [scaled]),
    ])
