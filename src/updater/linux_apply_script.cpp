/*
 * Turns a set of paths and numbers into the shell script that replaces the installed program.
 * linuxApplyScript fills a fixed template: numbers are put in directly, while paths first become
 * short markers and are then written out through shellSingleQuoted. The text is only returned;
 * saving and running it is up to the caller.
 */
#include "updater/linux_apply_script.h"

namespace tarvo::updater {

QString shellSingleQuoted(const QString& text)
{
    QString inner = text;
    // A single-quoted shell string cannot hold a quote, so each one ends the string, adds an
    // escaped quote and opens a new string: it's becomes 'it'\''s'.
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

namespace {

// The path placeholders stand without quotes because the quoting adds them. The target is created
// early so that a first installation also has a folder to move aside. The new copy is checked
// before the target is touched, and both moves stay within the same parent folder, so the target
// is missing only between the two.
const char* const kLinuxApplyTemplate = R"SH(#!/bin/sh
SOURCE=__SOURCE__
TARGET=__TARGET__
LOG=__LOG__
PROGRAM_PID=__PID__
WAIT_LIMIT=__WAIT__
NEW="$TARGET.new"
OLD="$TARGET.old"

log() {
    printf '[%s] %s\n' "$(date +%Y-%m-%dT%H:%M:%S%z)" "$1" >> "$LOG" 2>/dev/null
}

fail() {
    log "$1"
    rm -rf "$NEW" 2>/dev/null
    exit 1
}

log 'Kurulum/guncelleme basladi'
log "Kaynak: $SOURCE"
log "Hedef: $TARGET"

waited=0
while kill -0 "$PROGRAM_PID" 2>/dev/null && [ "$waited" -lt "$WAIT_LIMIT" ]; do
    sleep 1
    waited=$((waited + 1))
done
if kill -0 "$PROGRAM_PID" 2>/dev/null; then
    log 'tarvo zorla kapatiliyor'
    kill -9 "$PROGRAM_PID" 2>/dev/null
    sleep 2
fi

if [ ! -d "$TARGET" ]; then
    mkdir -p "$TARGET" 2>/dev/null || fail "HATA: Hedef klasor olusturulamadi: $TARGET"
    log "Hedef klasor olusturuldu: $TARGET"
fi

src_size=$(wc -c < "$SOURCE/tarvo" | tr -d ' ')
log "Kaynak tarvo boyutu: $src_size"

rm -rf "$NEW" 2>/dev/null
if ! mkdir "$NEW" 2>/dev/null || ! cp -R "$SOURCE/." "$NEW/" 2>/dev/null; then
    fail "Kopyalama BASARISIZ: $NEW yazilamadi"
fi

if [ ! -f "$NEW/tarvo" ]; then
    fail 'HATA: Hedef tarvo bulunamadi'
fi
dst_size=$(wc -c < "$NEW/tarvo" | tr -d ' ')
log "Hedef tarvo boyutu: $dst_size"
if [ "$src_size" != "$dst_size" ]; then
    fail 'HATA: tarvo kopyalanamadi - boyutlar eslesmiyor'
fi
src_sum=$(sha256sum "$SOURCE/tarvo" | cut -d ' ' -f 1)
dst_sum=$(sha256sum "$NEW/tarvo" | cut -d ' ' -f 1)
if [ -z "$src_sum" ] || [ "$src_sum" != "$dst_sum" ]; then
    fail 'HATA: tarvo kopyalanamadi - SHA256 eslesmiyor'
fi
chmod +x "$NEW/tarvo" 2>/dev/null

rm -rf "$OLD" 2>/dev/null
if ! mv "$TARGET" "$OLD" 2>/dev/null; then
    fail 'HATA: Eski kurulum kenara alinamadi'
fi
if ! mv "$NEW" "$TARGET" 2>/dev/null; then
    mv "$OLD" "$TARGET" 2>/dev/null
    fail 'HATA: Yeni kurulum yerine konamadi'
fi
rm -rf "$OLD" 2>/dev/null
log 'Kopyalama tamam'

(cd "$TARGET" && nohup ./tarvo >/dev/null 2>&1 &)
log 'Uygulama yeniden baslatildi'

rm -f "$0" 2>/dev/null
exit 0
)SH";

} // namespace

QString linuxApplyScript(const LinuxApplyScriptValues& values)
{
    QString text = QString::fromUtf8(kLinuxApplyTemplate);
    // The numbers first: the paths, filled last, are never read for placeholders.
    text.replace(QStringLiteral("__PID__"), QString::number(values.programPid));
    text.replace(QStringLiteral("__WAIT__"), QString::number(values.waitLimitSeconds));
    // Control character 1 and a letter mark where a path goes. The letter must not be a hex digit,
    // or the compiler would read it as part of the escape.
    text.replace(QStringLiteral("__LOG__"), QStringLiteral("\x01L"));
    text.replace(QStringLiteral("__TARGET__"), QStringLiteral("\x01T"));
    text.replace(QStringLiteral("__SOURCE__"), QStringLiteral("\x01S"));
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each path goes into result, which is not scanned again, so text in a path that looks
        // like a marker stays as it is.
        if (text.at(i) == QChar(1) && i + 1 < text.size()) {
            const QChar which = text.at(++i);
            result += shellSingleQuoted(which == QLatin1Char('L') ? values.logPath
                    : which == QLatin1Char('T')                   ? values.targetFolder
                                                                  : values.sourceFolder);
        } else {
            result += text.at(i);
        }
    }
    return result;
}

} // namespace tarvo::updater
