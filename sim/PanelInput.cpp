/*
 * Reads front-panel turns from standard input as the notifier reports data, and collects bytes
 * until whole lines arrive. Each line is parsed into four bytes and passed to the processor's
 * TurnAtPanel. A line that does not parse is reported on standard error and skipped.
 */
#include "PanelInput.h"

#include "SimulatedProcessor.h"

#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

PanelInput::PanelInput(SimulatedProcessor &processor, QObject *parent)
    : QObject(parent), processor(processor), notifier(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    connect(notifier, &QSocketNotifier::activated, this, &PanelInput::Read);
}

void PanelInput::Read()
{
    char bytes[256];
    const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (got <= 0) {
        notifier->setEnabled(false);  // the panel is gone: nothing more to read
        return;
    }
    buffer.append(bytes, got);
    // Each complete line is turned, then cut off with its newline. A piece without a newline stays
    // in the buffer, so "7 0 0 1" split over two reads still makes one turn.
    for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
        Turn(buffer.left(end));
        buffer.remove(0, end + 1);
    }
}

void PanelInput::Turn(const QByteArray &line)
{
    const QList<QByteArray> parts = line.simplified().split(' ');
    quint8 numbers[4] = {};
    bool ok = parts.size() == 4;
    for (int i = 0; ok && i < 4; ++i) {
        // Base 0 reads "0x10" as 16 and a leading 0 as octal. A number above 255 fails the line
        // even when it parses.
        const uint number = parts[i].toUInt(&ok, 0);
        ok = ok && number <= 255;
        numbers[i] = quint8(number);
    }
    if (!ok) {
        std::fprintf(stderr, "quorin-sim: a panel line is BLOCK SELECTOR ADDRESS VALUE, not \"%s\"\n", line.constData());
        return;
    }
    processor.TurnAtPanel(numbers[0], numbers[1], numbers[2], numbers[3]);
    std::fprintf(stderr, "panel %02X %02X %02X %02X\n", numbers[0], numbers[1], numbers[2], numbers[3]);
}
