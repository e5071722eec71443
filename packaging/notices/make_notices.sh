#!/usr/bin/env bash
# Writes a deliverable's notices from packaging/notices/contents.txt, each third-party text
# taken as it is from the copyright file of the Debian package the list names.
#   packaging/notices/make_notices.sh DELIVERABLE text|html|deb-copyright OUT
# text: THIRD-PARTY-NOTICES.txt (the zip, the page's archive); html: the page's licences page,
# the demo's own licences first; deb-copyright: /usr/share/doc/PACKAGE/copyright in Debian's
# machine-readable format.
set -euo pipefail
usage="usage: make_notices.sh DELIVERABLE text|html|deb-copyright OUT"
deliverable="${1:?$usage}"
format="${2:?$usage}"
out="${3:?$usage}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
list="$here/contents.txt"

# The rows of the deliverable that carry a notice: "COMPONENT|PACKAGE", in the list's order.
rows=()
while IFS='|' read -r d component notice _; do
  d="$(echo "$d" | xargs)"
  [ "$d" = "$deliverable" ] || continue
  component="$(echo "$component" | sed 's/^ *//; s/ *$//')"
  notice="$(echo "$notice" | xargs)"
  [ "$notice" = "-" ] && continue
  rows+=("$component|$notice")
done < <(grep -v '^[[:space:]]*\(#\|$\)' "$list")
[ ${#rows[@]} -gt 0 ] || { echo "make_notices.sh: no component of '$deliverable' in $list" >&2; exit 1; }

# The packages whose notice is shipped, each once, in the list's order.
packages=()
for row in "${rows[@]}"; do
  p="${row#*|}"
  [[ " ${packages[*]} " == *" $p "* ]] || packages+=("$p")
done
for p in "${packages[@]}"; do
  [ -r "/usr/share/doc/$p/copyright" ] ||
    { echo "make_notices.sh: /usr/share/doc/$p/copyright is missing: install $p" >&2; exit 1; }
done
version_of() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo unknown; }
components_of() {   # the components whose notice is package $1, comma-separated
  local row names=()
  for row in "${rows[@]}"; do [ "${row#*|}" = "$1" ] && names+=("${row%%|*}"); done
  local IFS=';'
  echo "${names[*]}" | sed 's/;/; /g'
}

text_notices() {
  echo "Third-party notices"
  echo "==================="
  echo
  echo "Besides the demo's own code (MIT licence, LICENSE) and data set (Creative Commons"
  echo "Attribution 4.0, LICENSE-data), this contains:"
  echo
  for row in "${rows[@]}"; do echo "  - ${row%%|*} (Debian package ${row#*|})"; done
  echo
  echo "The notice of each is below: the copyright file Debian ships with the package"
  echo "(/usr/share/doc/PACKAGE/copyright) of the version it was built from, as it is."
  for p in "${packages[@]}"; do
    echo
    echo "======================================================================"
    echo "$(components_of "$p")"
    echo "Debian package $p $(version_of "$p"): /usr/share/doc/$p/copyright"
    echo "======================================================================"
    echo
    cat "/usr/share/doc/$p/copyright"
  done
}

html_escape() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g'; }

html_notices() {
  cat <<'HEAD'
<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Licences</title>
<style>body{background:#000;color:#ccc;font:15px/1.4 sans-serif;max-width:50em;margin:1em auto;padding:0 1em}
a{color:#8cf}pre{white-space:pre-wrap;font-size:13px;background:#111;padding:.5em}</style>
</head>
<body>
<h1>Licences</h1>
<p><a href="index.html">Back to the demo</a></p>
<p>The demo's code is under the MIT licence and its data set under Creative Commons
Attribution 4.0; the sampled instruments of its music keep the Fluid R3 sound font's MIT
licence. The page also has compiled in:</p>
<ul>
HEAD
  for row in "${rows[@]}"; do echo "<li>$(echo "${row%%|*}" | html_escape) (Debian package ${row#*|})</li>"; done
  echo "</ul>"
  echo "<p>Each notice is the copyright file Debian ships with the package, as it is.</p>"
  echo "<h2>The demo's code</h2><pre>"; html_escape <"$root/LICENSE"; echo "</pre>"
  echo "<h2>The demo's data set</h2><pre>"; html_escape <"$root/LICENSE-data"; echo "</pre>"
  echo "<h2>The sampled instruments</h2><pre>"; html_escape <"$root/data/music/soundfont-licence.txt"; echo "</pre>"
  for p in "${packages[@]}"; do
    echo "<h2>$(components_of "$p" | html_escape)</h2>"
    echo "<p>Debian package $p $(version_of "$p")</p><pre>"
    html_escape <"/usr/share/doc/$p/copyright"
    echo "</pre>"
  done
  echo "</body>"
  echo "</html>"
}

# A text as the continuation lines of a field: each line indented, an empty one a lone dot.
indented() { sed -e 's/^[[:space:]]*$/./' -e 's/^/ /'; }

deb_copyright() {
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: demo"
  echo "Comment: The programs have compiled in:"
  for row in "${rows[@]}"; do echo "  - ${row%%|*} (Debian package ${row#*|})"; done | indented
  echo " ."
  echo " whose notices are the last paragraphs, each the copyright file Debian ships with the"
  echo " package, as it is."
  echo
  echo "Files: *"
  echo "Copyright: The demo port's authors"
  echo "License: Expat"
  echo
  echo "Files: data/*"
  echo "Copyright: The demo port's authors"
  echo "License: CC-BY-4.0"
  echo "Comment: The data set in /usr/share/demo/data is made from these sources. The sampled"
  echo " instruments of its modules are notes of the Fluid (R3) General MIDI SoundFont (Debian"
  echo " package fluid-soundfont-gm) and keep its licence: the paragraph below and"
  echo " /usr/share/demo/data/soundfont-licence.txt."
  echo
  echo "Files: data/music/soundfont-licence.txt"
  echo "Copyright: 2000-2002, 2008 Frank Wen"
  echo "           2008 Toby Smithe"
  echo "License: Expat"
  echo "Comment: The sampled instruments of the modules in /usr/share/demo/data."
  for p in "${packages[@]}"; do
    echo
    echo "Files: debian/notices/$p/*"
    echo "Copyright: the holders named in the notice below"
    echo "License: $p-copyright"
    indented <"/usr/share/doc/$p/copyright"
    echo "Comment: $(components_of "$p"), from Debian's $p $(version_of "$p")."
  done
  echo
  echo "License: Expat"
  sed -n '/^Permission is hereby granted/,$p' "$root/LICENSE" | indented
  echo
  echo "License: CC-BY-4.0"
  sed -n '/^Attribution 4.0 International$/,$p' "$root/LICENSE-data" | indented
}

mkdir -p "$(dirname "$out")"
case "$format" in
  text) text_notices ;;
  html) html_notices ;;
  deb-copyright) deb_copyright ;;
  *) echo "$usage" >&2; exit 2 ;;
esac >"$out.part"
mv "$out.part" "$out"
