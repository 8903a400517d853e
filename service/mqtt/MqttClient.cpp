/*
 * Wraps libmosquitto for one broker connection. Start builds the client from the session and the
 * config: a password from the first line of a file, a retained will, and TLS if asked. It then
 * installs the callbacks and calls Connect, which retries a failed first connection with a
 * doubling pause and starts the network thread once a connection is under way. The callbacks run
 * on libmosquitto's thread and hand connects, disconnects and messages to this object's thread
 * through queued calls, so connected and the signals change only there. Publish and Subscribe do
 * nothing until Start has made a client.
 */
#include "MqttClient.h"

#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <mosquitto.h>

MqttClient::MqttClient(const MqttConfig &config, QObject *parent) : QObject(parent), config(config)
{
}

MqttClient::~MqttClient()
{
    if (!client)
        return;
    // Disconnecting first lets the network thread end by itself, since loop_stop with force false
    // waits for that thread instead of cancelling it.
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
    // Paired with the mosquitto_lib_init call in Start.
    mosquitto_lib_cleanup();
}

bool MqttClient::Start(const Session &session, QString *error)
{
    mosquitto_lib_init();
    // this becomes the userdata that every callback below gets back as self.
    client = mosquitto_new(session.id.toUtf8().constData(), session.clean, this);
    if (!client) {
        *error = QStringLiteral("cannot make an MQTT client");
        return false;
    }
    QByteArray password;
    if (!config.passwordFile.isEmpty()) {
        QFile file(config.passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(config.passwordFile, file.errorString());
            return false;
        }
        // Only the first line is used, with whitespace and the newline trimmed. An empty line
        // gives no password, so nullptr is passed below.
        password = file.readLine().trimmed();
    }
    // Kept in a named array so its buffer lives until mosquitto_username_pw_set has returned.
    const QByteArray user = config.username.toUtf8();
    if (!config.username.isEmpty())
        mosquitto_username_pw_set(client, user.constData(), password.isEmpty() ? nullptr : password.constData());
    if (session.will) {
        const QByteArray topic = session.will->topic.toUtf8();
        // QoS 1 and retained, so the broker sends the will and keeps it if the connection ends
        // without a proper disconnect.
        mosquitto_will_set(client, topic.constData(), int(session.will->payload.size()), session.will->payload.constData(), 1, true);
    }
    // With no CA file, the system certificate directory is given as the CA path instead;
    // libmosquitto needs one of the two.
    if (config.tls && mosquitto_tls_set(client, config.ca.isEmpty() ? nullptr : QFile::encodeName(config.ca).constData(),
                                        config.ca.isEmpty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr) != MOSQ_ERR_SUCCESS) {
        *error = QStringLiteral("cannot use the CA certificate %1").arg(config.ca);
        return false;
    }
    // Pauses between reconnects start at 1 s and grow exponentially, up to 30 s.
    mosquitto_reconnect_delay_set(client, 1, 30, true);
    mosquitto_connect_callback_set(client, [](mosquitto *, void *self, int rc) {
        auto *me = static_cast<MqttClient *>(self);
        // Only an accepted connection, rc 0, is reported; a refusal emits nothing here.
        if (rc == 0)
            QMetaObject::invokeMethod(me, [me] {
                me->connected = true;
                emit me->Connected();
            }, Qt::QueuedConnection);
    });
    mosquitto_disconnect_callback_set(client, [](mosquitto *, void *self, int) {
        auto *me = static_cast<MqttClient *>(self);
        QMetaObject::invokeMethod(me, [me] {
            me->connected = false;
            emit me->Disconnected();
        }, Qt::QueuedConnection);
    });
    mosquitto_message_callback_set(client, [](mosquitto *, void *self, const mosquitto_message *m) {
        auto *me = static_cast<MqttClient *>(self);
        // Each cap is checked before anything is counted. For example, with 16,750,000 bytes
        // waiting, a 30,000-byte message makes 16,780,000, which is over 16,777,216, so it is
        // dropped.
        if (m->payloadlen > MostPayloadBytes || me->handed >= MostHanded || me->handedBytes + m->payloadlen > MostHandedBytes)
            return;
        ++me->handed;
        me->handedBytes += m->payloadlen;
        const QString topic = QString::fromUtf8(m->topic);
        // The payload is copied because libmosquitto frees the message once this callback returns.
        const QByteArray payload(static_cast<const char *>(m->payload), m->payloadlen);
        QMetaObject::invokeMethod(me, [me, topic, payload] {
            // The counters are released only when the queued call runs, so they measure what still
            // waits in this thread's event queue.
            --me->handed;
            me->handedBytes -= payload.size();
            emit me->Message(topic, payload);
        }, Qt::QueuedConnection);
    });
    Connect();
    return true;
}

// libmosquitto reconnects by itself only once a first connection has got going: a broker
// that refuses the very first attempt is tried again here, with a growing pause.
void MqttClient::Connect()
{
    if (mosquitto_connect_async(client, config.host.toUtf8().constData(), config.port, KeepAliveSeconds)
        != MOSQ_ERR_SUCCESS) {
        // A refused first attempt is retried by the timer on this object's thread; nothing else is
        // done until then.
        QTimer::singleShot(firstPauseMs, this, &MqttClient::Connect);
        // The pause doubles at each failure and stops at 30 s: 1, 2, 4, 8, 16, 30, 30 s.
        firstPauseMs = std::min(firstPauseMs * 2, 30000);
        return;
    }
    // Reached only after connect_async succeeded, so the network thread is started once.
    if (mosquitto_loop_start(client) != MOSQ_ERR_SUCCESS)
        std::fprintf(stderr, "quorind: cannot start the MQTT client\n");
}

void MqttClient::Publish(const QString &topic, const QByteArray &payload, bool retain)
{
    if (!client)
        return;
    const QByteArray name = topic.toUtf8();
    // QoS 1. No message id is asked for.
    mosquitto_publish(client, nullptr, name.constData(), int(payload.size()), payload.constData(), 1, retain);
}

void MqttClient::Subscribe(const QString &filter)
{
    if (client)
        mosquitto_subscribe(client, nullptr, filter.toUtf8().constData(), 1);
}
