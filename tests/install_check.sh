#!/usr/bin/env bash
# Installs the build into a scratch folder and checks what a desktop needs:
# the program and its helper, a valid desktop entry, the icon, and valid
# AppStream metadata.
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
id=com.kestosoft.KestoOrvelle

test -x "$prefix/bin/kesto-orvelle"
test -x "$prefix/libexec/kesto-orvelle/kesto-orvelle-claim"
test -f "$prefix/share/icons/hicolor/scalable/apps/$id.svg"
test -f "$prefix/share/man/man1/kesto-orvelle.1.gz"
[ "$(zcat "$prefix/share/man/man1/kesto-orvelle.1.gz" | grep -c '^\.B \\-\\-clean$')" -eq 1 ]
desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$id.metainfo.xml"
# No stand-in addresses where people look for the program's makers.
placeholders=$(find "$prefix/share" -type f -exec zgrep -l -E 'example\.(com|org|net)' {} + || true)
[ -z "$placeholders" ] || { echo "stand-in addresses in: $placeholders" && exit 1; }
echo "installed files are complete and valid"
