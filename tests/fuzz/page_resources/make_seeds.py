#!/usr/bin/env python3
"""Writes the seeds that stand for pages known to be costly or to be cut or
changed (shape-* in corpus/ and costly/), in the target's compact form: runs written
"=rep N[unit]rep=" and pieces after "\\n=piece=\\n" (see PageInput.h).
Run from this folder; the seeds it writes are committed."""
import struct
import zlib

SEP = b"\n=piece=\n"
WORDS = "the session timer keeps who is present their tasks and short messages".split()


def rep(count, unit):
    return b"=rep %d[" % count + unit + b"]rep="


def text(n):
    return " ".join(WORDS[i % len(WORDS)] for i in range(n)).encode()


def changelog(rows, cols=3):
    head = b"<table border=1 cellpadding=3 class=log><tr>" + b"".join(b"<th>H%d</th>" % c for c in range(cols))
    row = b"<tr><td>1.0.8</td><td>2026-03-14</td>" + b"".join(b"<td>" + text(8) + b"</td>" for _ in range(cols - 2))
    return head + b"</tr>\n" + rep(rows, row + b"</tr>\n") + b"</table>"


def layout(inner, cells=1):
    if cells == 1:
        return b"<table width=100%><tr><td>" + inner + b"</td></tr></table>"
    return b"<table width=100%><tr><td width=120>Menu<br>News<br>Help</td><td>" + inner + b"</td></tr></table>"


def page(body):
    return (b"<html><head><style>table.log th {background:#d6eaf8; text-align:left}</style></head>"
            b"<body><h1>Release notes</h1>" + body + b"</body></html>")


def png(width, height):
    """A one-bit grey PNG, all black: tiny to send, large once decoded."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = (b"\0" + b"\0" * ((width + 7) // 8)) * height
    header = struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def stored_png(width, height):
    """An 8-bit grey PNG whose pixels are stored, not compressed: an ordinary
    picture of more than a mebibyte on the wire, in a seed of a few
    kilobytes (its stored blocks are runs)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\0" + bytes((x * 7) & 0xff for x in range(width))
    per_block = 65535 // len(row)
    blocks, last = divmod(height, per_block)

    def block(rows, final):
        data = row * rows
        return bytes([1 if final else 0]) + struct.pack("<HH", len(data), 0xffff ^ len(data)) + data
    raw = row * height
    stored = b"\x78\x01" + block(per_block, False) * blocks + block(last, True) + struct.pack(">I", zlib.adler32(raw))
    written = b"\x78\x01" + rep(blocks, block(per_block, False)) + block(last, True) + struct.pack(">I", zlib.adler32(raw))
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    idat = struct.pack(">I", len(stored)) + b"IDAT" + written + struct.pack(">I", zlib.crc32(b"IDAT" + stored))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + idat + chunk(b"IEND", b"")


def progressive_jpeg(side, scans):
    """A progressive grey JPEG of `scans` scans without data: each one makes
    the decoder go over every block again."""
    dqt = b"\xff\xdb" + struct.pack(">H", 67) + b"\0" + b"\1" * 64
    sof = b"\xff\xc2" + struct.pack(">HBHHB", 11, 8, side, side, 1) + b"\x01\x11\x00"
    table = b"\1" + b"\0" * 15 + b"\0"
    dht = b"\xff\xc4" + struct.pack(">H", 2 + 2 * 17 + 2) + b"\x00" + table + b"\x10" + table
    dc_scan = b"\xff\xda" + struct.pack(">HB", 8, 1) + b"\x01\x00\x00\x00\x00"
    ac_scan = b"\xff\xda" + struct.pack(">HB", 8, 1) + b"\x01\x00\x01\x3f\x00"
    return b"\xff\xd8" + dqt + sof + dht + dc_scan + rep(scans, ac_scan) + b"\xff\xd9"


def nested(inner, depth):
    for _ in range(depth):
        inner = layout(inner)
    return inner


SHAPES = {
    # Ordinary pages that must come through whole.
    "changelog200-in-layout": page(layout(changelog(200))),
    "changelog300-in-layout": page(layout(changelog(300))),
    "notes130-in-two-cells": page(layout(changelog(130, 4), 2)),
    "help92": page(changelog(250) + layout(changelog(60)) + nested(changelog(25), 2)
                   + layout(rep(40, b"<h2>Part</h2><p>" + text(120) + b"</p>"))),
    "table300-four-deep": page(nested(changelog(300), 4)),
    # Text that must stay as written.
    "emoji-after-63-letters": b"<p>" + b"a" * 63 + "\U0001F600".encode() + b" end</p>",
    "thai-paragraph": "<p>{}</p>".format("ภาษาไทยที่มีสระและวรรณยุกต์ " * 32).encode(),
    "devanagari-paragraph": "<p>{}</p>".format("हिन्दी में लिखा गया अनुच्छेद " * 30).encode(),
    "html-rtl-body-bgcolor": "<html dir=\"rtl\" lang=\"he\"><body bgcolor=\"#ffeecc\" text=navy "
                             "style=\"margin:4px\"><p>שלום עולם</p><p>مرحبا بالعالم</p></body></html>".encode(),
    "combinator-rules": b"<style>table.log td {color:#333} ul li {margin:2px} h2 + p {color:red} "
                        b"div > p {color:blue} h1 {font-size:16px}</style><h1>Title</h1>"
                        + changelog(20) + b"<ul><li>one<li>two</ul><h2>h</h2><p>after</p><div><p>in</p></div>",
    "pictures-32-unsized-then-link": b"<p>page A</p>" + b"".join(b"<img src=\"%d.png?a\">" % i for i in range(32))
                                     + b"<a href=\"b.html\">B</a>" + SEP + png(20, 20),
    "mailto-link": b"<a href=\"mailto:a@b.test?subject=s&body=b&cc=c@d.test&bcc=e@f.test&x=y\">mail</a>",
    # Costly pages: the main thread must not pay for them.
    "links300-to-1mb-sheet": b"<html><head>" + rep(300, b"<link rel=\"stylesheet\" href=\"1.css\">")
                             + b"</head><body><p>links end</p></body></html>" + SEP + rep(71428, b".x{color:red}\n"),
    "links100-to-1mb-of-semicolons": b"<html><head>" + rep(100, b"<link rel=\"stylesheet\" href=\"1.css\">")
                                     + b"</head><body><p>semi end</p></body></html>" + SEP + rep(1000000, b";"),
    "imports300-of-the-page": b"<html><head><style>" + rep(300, b"@import 'page.html';")
                              + b"</style></head><body><p>imports end</p></body></html>",
    "classes160-rules195": b"<style>" + rep(195, b"." + b".".join([b"a"] * 160) + b"{color:red}\n")
                           + b"</style>" + rep(9990, b"<b class=\"a\">x</b> ") + b"<p>classes end</p>",
    "attributes30000": b"<p " + rep(30000, b"a=1 ") + b">attrs end</p>",
    "attributes60000": b"<p " + rep(60000, b"a=1 ") + b">attrs end</p>",
    "endtags50000": rep(50000, b"<b>") + rep(50000, b"</q>") + b"<p>end tags end</p>",
    "endtags100000-with-text": rep(100000, b"<b>x") + rep(100000, b"</q>"),
    "classes1024-rules": b"<style>" + b"".join(b".c%d{color:red}\n" % i for i in range(1024)) + b"</style>"
                         + rep(165, b"<span class=\"" + b" ".join(b"c%d" % i for i in range(1023)) + b"\">x</span>"),
    "marks99990-on-one-letter": b"<p>a" + rep(99990, "\u0301".encode()) + b"</p>",
    "tables69900-open": rep(69900, b"<table><tr><td>") + b"x",
    "progressive-jpeg-104800-scans": b"<p>jpeg</p><img src=\"1.jpg\"><p>end</p>" + SEP + progressive_jpeg(4000, 104800),
    "pngs40-2000x8000": b"<p>pictures</p>" + b"".join(b"<img src=\"1.png?%d\">" % i for i in range(40))
                        + b"<p>end</p>" + SEP + png(2000, 8000),
    # Lengths past what the lay-out can add up, in every place a page sets them.
    "margins20000000-four": rep(4, b"<p style=\"margin-bottom:20000000px\">session timer member slot</p>"),
    "sheet-margins20000000": b"<style>p { margin-bottom: 20000000px }</style>" + rep(4, b"<p>slot</p>"),
    "cellspacing40000000": b"<table cellspacing=\"40000000\"><tr><td>a</td><td>b</td></tr></table>",
    "cellpadding40000000px": b"<table><tr><td style=\"padding:40000000px\">a</td></tr></table>",
    "line-height1000000-fifty": rep(50, b"<p style=\"line-height:1000000px\">focus window</p>"),
    "lengths-many-moderate": rep(10000, b"<p style=\"margin-bottom:1000px\">x</p>"),
    "lengths-units": b"<p style=\"margin:200em 90000pt; padding:7000% 3000ex; text-indent:9000000px\">u</p>"
                     b"<p style=\"font-size:900000px; line-height:300000; -qt-block-indent:99999\">v</p>",
    # Pictures and sheets from a slow site: they arrive once the page shows,
    # or are let go of on their way when a viewer closes.
    "slow-pictures-and-sheets": b"<html><head><link rel=stylesheet href=\"1slow.css\"></head><body>"
                                b"<p class=n>notes</p>" + b"".join(b"<img src=\"2slow%d.png\">" % i for i in range(6))
                                + b"<p>end</p></body></html>" + SEP + b".n {color:#123456}" + SEP + png(300, 200),
    # A page read long enough for another to be asked for meanwhile, then
    # laid out again narrower and wider.
    "change-while-read": page(layout(changelog(120, 4), 2)),
    # Mixed scripts as translated notes write them.
    "russian-notes-with-latin": b"<ul>" + rep(480, ("<li>сессия таймер участник Quorvane слот бронирование "
                                                  "окно работа Focus время задача</li>").encode()) + b"</ul>",
    "japanese-notes-with-english": b"<ul>" + rep(1150, "<li>セッションTimerの表示を改善しましたAPI予約したメンバー</li>".encode())
                                   + b"</ul>",
    # A picture whose page gives only its width, taller than the lay-out
    # can add up once its header's proportions apply; and forty of no given
    # size of a long, narrow picture.
    "width-only-picture-1x2000": b"<p>before</p><img src=\"1.png\" width=\"4096\"><p>after</p>" + SEP
                                 + png(1, 2000),
    "width-only-pictures-1x1000": b"<p>before</p><img src=\"1.png\" width=\"4096\"><img src=\"1.png?b\" "
                                  b"width=\"4096\"><p>after</p>" + SEP + png(1, 1000),
    "pictures40-56x285000": b"<p>before</p>" + rep(40, b"<img src=\"1.png\">") + b"<p>after</p>" + SEP
                            + png(56, 285000),
    # A wall of 200 pictures of 48 x 48, sizes given.
    "picture-wall-200": b"<h1>Members</h1>" + b"".join(b"<img src=\"1.png?%d\" width=48 height=48>" % i
                                                     for i in range(200)) + SEP + png(48, 48),
    # Spans each naming a font family of its own.
    "fonts9990-distinct": b"<p>" + b"".join(b"<span style=\"font-family:'Face %d'\">f</span> " % i
                                            for i in range(9990)) + b"</p>",
    # A checksum and a signature, runs that must copy as they are.
    "checksum-notes": b"<h1>Quorvane 1.2.0</h1><pre>" + b"cf83e1357eefb8bd" * 8 + b"  Quorvane-1.2.0.zip</pre><p>"
                      + b"UXVvcnZhbmUgMS4yLjAgc2lnbmVk" * 12 + b"</p>",
    # Pictures as a browser sizes them: late ones, one of more than a
    # mebibyte, shares of the width and lengths in pixels, one carried in
    # the page, one missing with its alt text, a thousand of no given size.
    "late-picture-width-only": b"<p>text first</p><img src=\"1slow.png\" width=\"320\"><img src=\"1slow.png?b\">"
                               b"<p>end</p>" + SEP + png(320, 240),
    "screenshot-over-1mib": b"<p>A screenshot</p><img src=\"1.png\" width=\"320\"><img src=\"1slow.png\">"
                            + SEP + stored_png(1024, 1030),
    "percentages-and-units": b"<p>sizes</p><img src=\"1.png\" width=\"100%\"><img src=\"1.png?b\" width=\"50%\">"
                             b"<img src=\"1.png?c\" width=\"320px\"><img src=\"1.png?d\" width=\"150px\" "
                             b"height=\"100px\"><img src=\"1.png?e\" style=\"width:60px; max-width:50%\">"
                             b"<img src=\"1.png?f\" style=\"max-width:100%\">" + SEP + png(800, 450),
    "data-picture-and-missing-alt": b"<p>carried</p><img src=\"data:image/png;base64,"
                                    + __import__("base64").b64encode(png(7, 5))
                                    + b"\"><img src=\"data:image/png;base64,AAAA\" alt=\"broken\">"
                                    b"<img src=\"nothing-here\" alt=\"The booking diagram\"><p>end</p>",
    # Screenshots of more pixels than the decoder may hold at once, in grey
    # (read whole by Qt's decoder): one whole, one cut short.
    "screenshot-grey-8192x2100": b"<p>A screenshot</p><img src=\"1.png\" width=\"320\"><img src=\"2.png\">"
                                 + SEP + png(8192, 2100) + SEP + png(8192, 2100)[:700],
    "pictures1000-unsized": b"<p>many</p>" + b"".join(b"<img src=\"1.png?%d\">" % i for i in range(1000))
                            + b"<p>end</p>" + SEP + png(100, 100),
    # Spans each naming a font family of its own, in about twenty scripts.
    "fonts600-in-twenty-scripts": b"<p>" + b"".join(
        ("<span style=\"font-family:'Family %d'\">%s</span> " % (i, sample)).encode()
        for i, sample in enumerate(["focus", "сессия", "セッション", "会话", "세션", "جلسة", "סשן", "सत्र",
                                    "সেশন", "செஷன்", "సెషన్", "ಅಧಿವೇಶನ", "സെഷൻ", "เซสชัน", "სესია",
                                    "նիստ", "συνεδρία", "ሰሽን", "ᐊᓯᐅᑦ", "ཚོགས"] * 30)) + b"</p>",
    # A large ordinary article of about 950 KB.
    "article-950kb": b"<h1>Working together, apart</h1>" + rep(2650, b"<p>" + text(60) + b".</p>\n"),
    # An English article of about 150 KB.
    "article-150kb": b"<h1>Working together, apart</h1>" + rep(420, b"<p>" + text(60) + b".</p>\n"),
}

# Shapes whose point is what they cost: the sanitizers make them take tens of
# seconds, so only run.sh --release reads them (see costly/).
# Each input is shown seven times over (each viewer in turn, the three at
# once, a page change), each time read by a reader process of its own: the
# ordinary pages that take the sanitizers ten seconds or more so are read
# there only in the unit tests.
COSTLY = {"links100-to-1mb-of-semicolons", "endtags100000-with-text", "marks99990-on-one-letter",
          "endtags50000", "tables69900-open", "classes160-rules195", "pngs40-2000x8000",
          "progressive-jpeg-104800-scans", "lengths-many-moderate", "changelog300-in-layout",
          "table300-four-deep", "japanese-notes-with-english", "changelog200-in-layout", "help92",
          "notes130-in-two-cells", "fonts9990-distinct", "article-150kb", "fonts600-in-twenty-scripts",
          "article-950kb", "pictures1000-unsized", "screenshot-grey-8192x2100"}

for name, seed in SHAPES.items():
    folder = "costly/" if name in COSTLY else "corpus/"
    with open(folder + "shape-" + name, "wb") as out:
        out.write(seed)
