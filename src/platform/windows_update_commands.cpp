/*
 * Builds the PowerShell texts and argument lists for unpacking, checking and installing an update;
 * nothing is run here. Paths placed in script text go through windowsPath() and then
 * powerShellSingleQuoted(), since they land between single quotes. applyUpdateScript() fills a
 * template that waits for the running program to end, copies the new files over it, compares the
 * result and starts it again. applyScriptLauncherArguments() gives the cmd.exe arguments that
 * launch such a script from its file.
 */
#include "platform/windows_update_commands.h"

#include <QRegularExpression>

namespace tarvo::platform {

QString windowsPath(const QString& path)
{
    QString result = path;
    result.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return result;
}

QString powerShellSingleQuoted(const QString& text)
{
    QString result = text;
    // PowerShell reads two quotes inside a single-quoted string as one, so Ali's goes in as Ali''s
    // and is Ali's again when the command runs.
    result.replace(QLatin1Char('\''), QStringLiteral("''"));
    return result;
}

QStringList powerShellCommandArguments(const QString& command)
{
    return { QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
        QStringLiteral("-Command"), command };
}

QString expandArchiveCommand(const QString& packagePath, const QString& destinationFolder)
{
    // With -LiteralPath, square brackets in the package path are not read as wildcards. -Force
    // lets files already in the destination be overwritten.
    return QStringLiteral("Expand-Archive -LiteralPath '") + powerShellSingleQuoted(windowsPath(packagePath))
        + QStringLiteral("' -DestinationPath '") + powerShellSingleQuoted(windowsPath(destinationFolder))
        + QStringLiteral("' -Force");
}

// The order of the tests decides the result. Unsigned and altered files fail first; then, with a
// pin, the thumbprint alone decides, so a certificate this computer does not trust can still pass.
// Valid status counts only when no pin is given. PowerShell's -eq ignores case, but a pin written
// with spaces would not match.
QString authenticodeCheckScript(const QString& executablePath, const QString& preparedThumbprint)
{
    // A HashMismatch means the file was changed after signing: never accepted, whoever signed it.
    const QStringList lines {
        QStringLiteral("$s = Get-AuthenticodeSignature -FilePath '") + powerShellSingleQuoted(windowsPath(executablePath))
            + QLatin1Char('\''),
        QStringLiteral("if ($s.Status -eq 'NotSigned' -or $s.Status -eq 'HashMismatch') { exit 1 }"),
        QStringLiteral("$pin = '") + powerShellSingleQuoted(preparedThumbprint) + QLatin1Char('\''),
        QStringLiteral("if ($pin -ne '') {"),
        QStringLiteral("  if ($s.SignerCertificate -and ($s.SignerCertificate.Thumbprint.ToUpperInvariant() -eq $pin)) { exit 0 }"),
        QStringLiteral("  exit 1"),
        QStringLiteral("}"),
        QStringLiteral("if ($s.Status -eq 'Valid') { exit 0 }"),
        QStringLiteral("exit 1"),
    };
    // The assignments carry no semicolon, so the line breaks are what separates the statements.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

namespace {

// Windows locks a running executable against overwriting, so the script waits up to 90 seconds for
// tarvo to exit, then stops it by force before copying. robocopy exit codes below 8 are not
// failures: 3 goes on to the size comparison, while 9 ends with exit 1. Errors outside the try
// blocks stop the script, so a source without tarvo.exe ends it before the copy. Logging and
// shortcut errors are caught and do not stop the installation. The script deletes its own file
// last, after the restart.
const char* const kApplyUpdateTemplate = R"PS($ErrorActionPreference = 'Stop'
$Source = '__SOURCE__'
$Target = '__TARGET__'
$Exe = '__EXE__'
$Log = '__LOG__'

function Append-UpdateLog([string]$Message) {
    try { "[$(Get-Date -Format o)] $Message" | Out-File -FilePath $Log -Append -Encoding utf8 } catch { }
}

function Update-DesktopShortcut {
    try {
        $desktop = [Environment]::GetFolderPath('Desktop')
        $linkPath = Join-Path $desktop 'Tarvo.lnk'
        $shell = New-Object -ComObject WScript.Shell
        $link = $shell.CreateShortcut($linkPath)
        $link.TargetPath = $Exe
        $link.WorkingDirectory = $Target
        $link.Description = 'Tarvo ERP'
        $link.Save()
        Append-UpdateLog "Masaustu kisayolu guncellendi: $linkPath"
    } catch {
        Append-UpdateLog "UYARI: Masaustu kisayolu guncellenemedi: $_"
    }
}

Append-UpdateLog 'Kurulum/guncelleme basladi'
Append-UpdateLog "Kaynak: $Source"
Append-UpdateLog "Hedef: $Target"

if (-not (Test-Path -LiteralPath $Target)) {
    New-Item -ItemType Directory -Path $Target -Force | Out-Null
    Append-UpdateLog "Hedef klasor olusturuldu: $Target"
}

$waitStart = Get-Date
while ((Get-Process -Name 'tarvo' -ErrorAction SilentlyContinue) -and (((Get-Date) - $waitStart).TotalSeconds -lt 90)) {
    Start-Sleep -Seconds 1
}
if (Get-Process -Name 'tarvo' -ErrorAction SilentlyContinue) {
    Append-UpdateLog 'tarvo.exe zorla kapatiliyor'
    Get-Process -Name 'tarvo' -ErrorAction SilentlyContinue | Stop-Process -Force
    Start-Sleep -Seconds 2
}

$srcSize = (Get-Item -LiteralPath (Join-Path $Source 'tarvo.exe')).Length
Append-UpdateLog "Kaynak tarvo.exe boyutu: $srcSize"

& robocopy.exe $Source $Target /E /COPY:DAT /R:5 /W:2 /IS /IT /NFL /NDL /NJH /NJS | Out-Null
$rc = $LASTEXITCODE
Append-UpdateLog "robocopy cikis kodu: $rc"

$dstExe = Join-Path $Target 'tarvo.exe'
if (-not (Test-Path -LiteralPath $dstExe)) {
    Append-UpdateLog 'HATA: Hedef tarvo.exe bulunamadi'
    exit 1
}
$dstSize = (Get-Item -LiteralPath $dstExe).Length
Append-UpdateLog "Hedef tarvo.exe boyutu: $dstSize"

if ($rc -ge 8) {
    Append-UpdateLog "Kopyalama BASARISIZ (robocopy $rc)"
    exit 1
}
if ($srcSize -ne $dstSize) {
    Append-UpdateLog 'HATA: tarvo.exe kopyalanamadi - boyutlar eslesmiyor'
    exit 1
}

Append-UpdateLog 'Kopyalama tamam'
Update-DesktopShortcut

Start-Process -FilePath $Exe -WorkingDirectory $Target
Append-UpdateLog 'Uygulama yeniden baslatildi'

try { Remove-Item -LiteralPath $MyInvocation.MyCommand.Path -Force } catch { }
exit 0
)PS";

} // namespace

QString applyUpdateScript(const QString& sourceFolder, const QString& targetFolder, const QString& installedExe,
    const QString& logPath)
{
    // One pass over the template: a path that itself reads like a placeholder is never filled again.
    const QString values[] = { sourceFolder, targetFolder, installedExe, logPath };
    // The pattern covers the same four names that the index selection below knows, so its final
    // fallback, 3, can only mean LOG.
    static const QRegularExpression kPlaceholder(QStringLiteral("__(SOURCE|TARGET|EXE|LOG)__"));
    const QString text = QString::fromUtf8(kApplyUpdateTemplate);
    QString result;
    qsizetype at = 0;
    for (auto match = kPlaceholder.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        // Copies the template text between the previous placeholder and this one. The quotes
        // around a placeholder belong to that text, so the value lands inside them.
        result += text.mid(at, found.capturedStart() - at);
        const QString name = found.captured(1);
        const int index = name == QLatin1String("SOURCE") ? 0 : name == QLatin1String("TARGET") ? 1 : name == QLatin1String("EXE") ? 2 : 3;
        // The index follows the order of the values array, so TARGET, index 1, takes targetFolder.
        // The two must change together.
        result += powerShellSingleQuoted(windowsPath(values[index]));
        at = found.capturedEnd();
    }
    // Adds what follows the last placeholder, which is nearly the whole script body.
    result += text.mid(at);
    return result;
}

QStringList applyScriptLauncherArguments(const QString& scriptPath)
{
    // The start command does not wait for the program it launches, so cmd.exe can end while
    // PowerShell runs on, and the script can outlive the application it waits for. The path is a
    // process argument after -File, not PowerShell text, so its quotes are not doubled.
    return { QStringLiteral("/c"), QStringLiteral("start"), QString(), QStringLiteral("/min"),
        QStringLiteral("powershell.exe"), QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"),
        QStringLiteral("Bypass"), QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"), QStringLiteral("-File"),
        windowsPath(scriptPath) };
}

} // namespace tarvo::platform
