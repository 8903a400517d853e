#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;
class SimulatedProcessor;

// Turns of the unit's own front panel, one a line on standard input: "BLOCK SELECTOR ADDRESS
// VALUE", numbers decimal or 0x-hexadecimal. The value is stored as the panel would store
// it: nothing goes out on the line, as a real unit tells nobody.
class PanelInput : public QObject
{
    Q_OBJECT

public:
    PanelInput(SimulatedProcessor &processor, QObject *parent = nullptr);

private:
    void Read();
    void Turn(const QByteArray &line);

    SimulatedProcessor &processor;
    QSocketNotifier *notifier;
    QByteArray buffer;
};
