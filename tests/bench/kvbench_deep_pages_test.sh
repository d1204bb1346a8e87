#!/bin/sh
# kvbench deep end to end over pages, XML documents and ZIP64 archives written on a card one right after
# another, then the card quick-formatted: each layout of the table below on a card of its own, FAT32 (mcopy
# in one-sector clusters, then mkfs.fat) or NTFS (ntfscp, then mkntfs -Q). Every file comes back byte for
# byte and apart: a page whose footer holds a script element that closes itself ("<script ... />") ends at
# its own closing tag, not in the files after it; an XML document that starts "<!DOCTYPE node" (a D-Bus
# interface) ends at its root's end tag, before the PDF behind it; an archive whose entries need version 4.5
# (zip -fz) is found. The pages are real ones from /usr/share/doc where the machine has them (a realistic
# one otherwise), the D-Bus interface is the machine's own where it has one, the PDFs and photos are the
# shared samples.
#
#   sh kvbench_deep_pages_test.sh KVBENCH SOURCE KIND   (KIND: fat32 or ntfs)
set -u
kvbench=$1
kind=$3
case $kind in
  fat32) tools="python3 zip mcopy sha256sum" ;;
  ntfs) tools="python3 zip mkntfs ntfscp sha256sum" ;;
  *) echo "unknown kind $kind"; exit 1 ;;
esac
. "$(dirname "$0")/carve_card.sh"
mkdir made

# Two real pages (or realistic ones): the first gets an ImageMagick-style footer, a script element that
# closes itself and no "</script" after it; the second a script element of the usual kind, so a page that
# ran on past its own end would find a closing tag there.
pages=$(find /usr/share/doc -name '*.html' -size +8k -size -200k 2>/dev/null | sort | head -2)
python3 - made $pages <<'EOF' || fail "python3 pages"
import sys
out, sources = sys.argv[1], sys.argv[2:]
def realistic(n):
    rows = "".join("<tr><td>-option%d</td><td>set the value of setting %d of the image</td></tr>\n" % (i, i)
                   for i in range(400))
    return ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>Command-line "
            "Options %d</title>\n</head>\n<body>\n<table>\n%s</table>\n</body>\n</html>\n" % (n, rows)).encode()
texts = [open(p, "rb").read() for p in sources]
while len(texts) < 2:
    texts.append(realistic(len(texts)))
def page(text):
    if not text.lstrip().lower().startswith((b"<!doctype ", b"<html>")):
        text = b"<!DOCTYPE html>\n" + text
    return text
def before_body_end(text, insert):
    at = text.lower().rfind(b"</body>")
    if at < 0:
        at = text.lower().rfind(b"</html>")
    if at < 0:
        text, at = text + b"\n</html>\n", len(text) + 1
    return text[:at] + insert + text[at:]
footer = before_body_end(page(texts[0]),
    b'<footer class="magick-footer"><p>Copyright &copy; 1999 ImageMagick Studio LLC</p></footer>\n'
    b'<script src="https://imagemagick.org/assets/magick.js" crossorigin="anonymous"/>\n')
assert b"</script" not in footer[footer.rfind(b'crossorigin="anonymous"/>'):].lower()
scripted = before_body_end(page(texts[1]), b'<script src="../assets/page.js"></script>\n')
open(out + "/footer.html", "wb").write(footer)
open(out + "/scripted.html", "wb").write(scripted)
EOF

# A D-Bus interface: the machine's own, else one as PackageKit writes them (a doctype with an internal
# subset, comments, nested nodes).
dbus=$(find /usr/share/dbus-1/interfaces -name '*.xml' -size +4k 2>/dev/null | sort | head -1)
if [ -n "$dbus" ] && [ "$(head -c 14 "$dbus")" = "<!DOCTYPE node" ]; then
  cp "$dbus" made/interface.xml
else
  python3 - made/interface.xml <<'EOF' || fail "python3 interface"
import sys
methods = "".join(
    "    <!--*********************************************************************-->\n"
    "    <method name=\"Method%d\">\n      <doc:doc><doc:summary><doc:para>Does step %d of the transaction."
    "</doc:para></doc:summary></doc:doc>\n      <arg type=\"s\" name=\"value\" direction=\"in\"/>\n"
    "    </method>\n" % (i, i) for i in range(120))
text = ("<!DOCTYPE node PUBLIC\n\"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
        "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\" [\n"
        "  <!ENTITY ERROR_GENERAL \"org.example.Denied\">\n]>\n"
        "<node name=\"/\" xmlns:doc=\"http://www.freedesktop.org/dbus/1.0/doc.dtd\">\n"
        "  <interface name=\"org.example.Transaction\">\n" + methods +
        "    <node name=\"child\"/>\n  </interface>\n\n</node>\n\n")
open(sys.argv[1], "w").write(text)
EOF
fi

# An archive of 64-bit records throughout (zip -fz): its entries need version 4.5.
seq 1 40000 > numbers.txt
zip -q -j -fz made/archive64.zip made/footer.html made/interface.xml numbers.txt || fail "zip -fz"
[ "$(od -An -tx1 -j4 -N1 made/archive64.zip | tr -d ' ')" = 2d ] || fail "zip -fz wrote no entry of version 4.5"

# The layouts: each a card of its own, the files written in this order.
layouts="footer.html:$samples/PDF.pdf:$samples/Canon.jpg:scripted.html
interface.xml:$samples/PDF2.pdf:$samples/Nikon.jpg:scripted.html
archive64.zip:$samples/PDF.pdf:$samples/Olympus.jpg"

echo "$layouts" | while read -r layout; do
  rm -rf card.img out src
  mkdir src
  n=0
  for file in $(echo "$layout" | tr ':' ' '); do
    case $file in /*) ;; *) file=made/$file ;; esac
    n=$(( n + 1 ))
    cp "$file" "src/$n-$(basename "$file")" || fail "copy $file"
  done
  case $kind in
    fat32)
      mkfs.fat -F 32 -s 1 -C card.img 40960 >/dev/null || fail "mkfs.fat"
      for f in src/*; do mcopy -i card.img "$f" ::/ || fail "mcopy $f"; done
      mkfs.fat -F 32 -s 1 card.img >/dev/null || fail "quick format"
      ;;
    ntfs)
      truncate -s 64M card.img || fail "truncate"
      mkntfs -F -q -Q card.img >/dev/null 2>&1 || fail "mkntfs"
      for f in src/*; do ntfscp -q card.img "$f" "$(basename "$f")" >/dev/null 2>&1 || fail "ntfscp $f"; done
      mkntfs -F -q -Q card.img >/dev/null 2>&1 || fail "quick format"
      ;;
  esac
  before=$(sha256sum card.img | cut -d' ' -f1)
  out=$("$kvbench" deep card.img "$work/out") || fail "kvbench deep answered $? ($out)"
  echo "$layout: $out"
  [ "$(sha256sum card.img | cut -d' ' -f1)" = "$before" ] || fail "the card changed during the scan and save"
  for f in src/*; do came_back "$f"; done
  # Each file once and nothing more: no page or document that ran on over the files behind it.
  found=$(echo "$out" | sed -n 's/^found \([0-9]*\) .*/\1/p')
  [ "$found" -eq "$n" ] || fail "$layout: $found files found for $n written ($(find out -type f -printf '%f %s, '))"
done || exit 1
echo "PASS"
