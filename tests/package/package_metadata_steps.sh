# Sourced by package_test.sh: the steps that look at the package's metadata
# rather than its programs (the changelog, the copyright file, lintian's
# verdict, the manual pages, the AppStream metainfo), with its variables
# and its check, pass and fail.

# The changelog's newest entry is this package, and the metainfo's newest
# release is its upstream version on the same day.
check_history() {
    local changelog="$work/changelog" top_version top_date release
    gzip -dc "$tree/$doc/changelog.Debian.gz" >"$changelog"
    top_version=$(dpkg-parsechangelog -l "$changelog" -S Version)
    top_date=$(date -u -d "$(dpkg-parsechangelog -l "$changelog" -S Date)" +%Y-%m-%d)
    check "the changelog's newest entry is version $version (it says $top_version)" \
        test "$top_version" = "$version"
    release=$(python3 -c '
import sys
import xml.etree.ElementTree as tree
releases = tree.parse(sys.argv[1]).getroot().findall("releases/release")
print(releases[0].get("version"), releases[0].get("date")) if releases else print("none")
' "$tree/$metainfo_path")
    check "the metainfo's newest release is ${version%-*} of $top_date (it says $release)" \
        test "$release" = "${version%-*} $top_date"
}

# Every Files: pattern of the copyright file names files of the source tree,
# so that a moved or renamed file cannot leave its licence behind.
check_copyright() {
    local copyright="$tree/$doc/copyright" pattern matched
    check "the copyright file is in the machine-readable format" \
        grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright"
    check "it says that all rights are reserved, no licence being chosen" \
        grep -q 'All rights reserved' "$copyright"
    while read -r pattern; do
        [ "$pattern" = '*' ] && continue
        matched=$(cd "$source" && compgen -G "$pattern")
        check "the copyright file's Files: $pattern names files of the source tree" test -n "$matched"
    done < <(sed -n 's/^Files: *//p' "$copyright" | tr ' ' '\n' | grep -v '^$')
}

# compressed_alike GZ SOURCE...: each GZ is SOURCE compressed, without the
# file's name or time in the gzip header, at the best compression.
compressed_alike() {
    while [ $# -ge 2 ]; do
        cmp -s "$1" <(gzip -9n -c "$2") || { echo "     $1 is not gzip -9n of $2"; return 1; }
        shift 2
    done
}

step_lintian() {
    need_package
    local report="$work/lintian.txt" tag status unexpected=()
    lintian --display-info --tag-display-limit 0 "$deb" >"$report" 2>"$work/lintian.err"
    status=$?
    sed 's/^/     /' "$report"
    check "lintian ran (status $status)" test "$status" -le 2 -a -z "$(grep -v 'root privileges' "$work/lintian.err")"
    [ -s "$work/lintian.err" ] && sed 's/^/     /' "$work/lintian.err"
    check "lintian finds no error" test -z "$(grep '^E: ' "$report")"
    while read -r tag; do
        [[ " ${allowed_lintian_warnings[*]} " == *" $tag "* ]] || unexpected+=("$tag")
    done < <(sed -n 's/^W: [^ ]*: \([^ ]*\).*/\1/p' "$report")
    check "no warning but: ${allowed_lintian_warnings[*]}" test ${#unexpected[@]} -eq 0
    check "every override of the package is still needed" \
        test -z "$(grep -E 'unused-override|mismatched-override' "$report")"
}

step_manuals() {
    need_package
    local page warnings status
    local pages=(usr/share/man/man6/loopchase.6.gz)
    [ "$replay" = 1 ] && pages+=(usr/share/man/man1/loopchase-replay.1.gz)
    for page in "${pages[@]}"; do
        # From standard input: man run by root reads files as another user.
        warnings=$(gzip -dc "$tree/$page" | MANWIDTH=80 man --warnings -l - 2>&1 >"$work/page.txt")
        status=$?
        check "${page##*/} renders at 80 columns without a warning" \
            test "$status" -eq 0 -a -z "$warnings" -a -s "$work/page.txt"
        [ -n "$warnings" ] && echo "$warnings"
        check "no line of it is wider than 80 columns" \
            test "$(LC_ALL=C.UTF-8 wc -L <"$work/page.txt")" -le 80
        check "its footer names this version, loopchase ${version%-*}" \
            grep -qF "loopchase ${version%-*} " <(tail -n 1 "$work/page.txt")
    done
    local topic
    gzip -dc "$tree/usr/share/man/man6/loopchase.6.gz" | MANWIDTH=80 man -l - >"$work/page.txt" 2>/dev/null
    for topic in --help --version --window '--record file' '--watch file' high.dat high0.bmp \
                 '$XDG_DATA_HOME/loopchase' 'EXIT STATUS'; do
        check "loopchase(6) tells of $topic" grep -qF -- "$topic" "$work/page.txt"
    done
}

step_appstream() {
    need_package
    local metainfo="$tree/$metainfo_path" output status fields image
    output=$(appstreamcli validate --no-net --explain "$metainfo" 2>&1)
    status=$?
    check "appstreamcli validate --no-net accepts the metainfo" test "$status" -eq 0
    echo "$output" | sed 's/^/     /'
    mapfile -t fields < <(python3 -c '
import sys
import xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
print(root.findtext("id"))
print(root.findtext("launchable[@type=\"desktop-id\"]"))
rating = root.find("content_rating")
print(rating.get("type") if rating is not None else "none")
for image in root.iter("image"):
    print(image.text.rsplit("/", 1)[-1])
' "$metainfo")
    check "its id is the menu entry's name (${fields[0]:-})" test "${fields[0]:-}" = "$app_id"
    check "it launches the packaged menu entry (${fields[1]:-})" \
        test "${fields[1]:-}" = "$app_id.desktop" -a -f "$tree/$entry_path"
    check "it has an OARS content rating (${fields[2]:-})" test "${fields[2]:-}" = oars-1.1
    check "it shows screenshots" test "${#fields[@]}" -ge 4
    for image in "${fields[@]:3}"; do
        check "its screenshot $image is one of the README's, docs/$image" test -f "$source/docs/$image"
    done
}
