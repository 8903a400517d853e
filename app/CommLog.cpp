/*
 * Formats serial traffic as lines of hexadecimal bytes appended to state.CommLog, only while the
 * log window is open, and writes a log text to disk.
 */
#include "CommLog.h"

#include "AppState.h"

#include <QCoreApplication>
#include <QSaveFile>

namespace {

QString Hex(quint8 byte)
{
    // Two upper-case digits, zero-padded: 10 becomes "0A".
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

void AppendLine(AppState &state, const QString &line)
{
    if (!state.LogWindowOpen)
        return;
    // Each line is preceded by a CRLF, so the log starts with an empty line.
    state.CommLog += QStringLiteral("\r\n");
    state.CommLog += line;
}

} // namespace

void LogSentFrame(AppState &state, const quint8 frame[6])
{
    if (!state.LogWindowOpen)
        return;
    QStringList bytes;
    for (int i = 0; i < 6; ++i)
        bytes << Hex(frame[i]);
    AppendLine(state, QCoreApplication::translate("CommLog", "发送: ") + bytes.join(QLatin1Char(',')));
}

void LogSyncByte(AppState &state)
{
    AppendLine(state, QCoreApplication::translate("CommLog", "发送: FC 同步字"));
}

void LogReceivedByte(AppState &state, quint8 byte)
{
    if (!state.LogWindowOpen)
        return;
    AppendLine(state, QCoreApplication::translate("CommLog", "接收: ") + Hex(byte));
}

bool SaveLogText(const QString &path, const QString &text)
{
    QString lines = text;
    // Turning CRLF into LF first, then every LF into CRLF, gives uniform CRLF endings without
    // doubling existing ones.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    return file.open(QIODevice::WriteOnly) && file.write(lines.toUtf8()) >= 0 && file.commit();
}
