/*
 * Sends alert mails over SMTP through libcurl on its own worker thread. Start reads the password,
 * copies the settings and starts Run. Send builds a complete message and queues it. Run delivers
 * the front message with Deliver, retrying with a doubling pause, and the destructor stops and
 * joins the thread.
 */
#include "Mailer.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>

namespace {

// A header's text as RFC 2047 words when it is more than plain ASCII, with no line break either way.
QByteArray HeaderText(QString text)
{
    // CR and LF become spaces so the subject cannot start a new header. Any byte outside printable
    // ASCII sends the whole text as one base64 UTF-8 encoded word.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray utf8 = text.toUtf8();
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7f; }))
        return utf8;
    return "=?UTF-8?B?" + utf8.toBase64() + "?=";
}

QByteArray Message(const QByteArray &from, const QList<QByteArray> &to, const QString &subject, const QString &body)
{
    // The C locale keeps English day and month names, and the time is UTC, given as +0000.
    const QString date = QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss +0000"));
    QByteArray message = "Date: " + date.toLatin1() + "\r\nFrom: <" + from + ">\r\nTo: <" + to.join(">, <")
        + ">\r\nSubject: " + HeaderText(subject) + "\r\nMessage-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces)
        + "@quorind>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    // Each body line ends in CRLF, as SMTP needs.
    for (const QString &line : body.split(QLatin1Char('\n')))
        message += line.toUtf8() + "\r\n";
    return message;
}

// Upload state for libcurl: the message and how many bytes have been handed over.
struct Reading
{
    const QByteArray &message;
    qsizetype at = 0;
};

// Copies as much as the buffer takes. At the end it returns 0, which ends the upload.
size_t ReadMessage(char *buffer, size_t size, size_t count, void *data)
{
    auto *reading = static_cast<Reading *>(data);
    const size_t n = std::min(size * count, size_t(reading->message.size() - reading->at));
    std::memcpy(buffer, reading->message.constData() + reading->at, n);
    reading->at += qsizetype(n);
    return n;
}

// A non-zero return aborts the transfer once stopping is set, so the destructor does not wait out
// the 60 s timeout.
int Progress(void *stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<std::atomic<bool> *>(stopping)->load() ? 1 : 0;
}

} // namespace

bool Mailer::Start(const AlertsConfig &config, QString *error)
{
    // Only the password file's first line is used, trimmed.
    if (!config.smtpPasswordFile.isEmpty()) {
        QFile file(config.smtpPasswordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(config.smtpPasswordFile, file.errorString());
            return false;
        }
        password = file.readLine().trimmed();
    }
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        *error = QStringLiteral("cannot start libcurl");
        return false;
    }
    // The settings are copied into the mailer's own bytes before the thread starts, so the worker
    // reads nothing shared but the queue and the stop flag.
    url = config.smtp.toString(QUrl::FullyEncoded).toUtf8();
    host = config.smtp.host();
    user = config.smtpUser.toUtf8();
    from = config.mailFrom.toUtf8();
    for (const QString &address : config.mailTo)
        to << address.toUtf8();
    thread = std::thread(&Mailer::Run, this);
    return true;
}

Mailer::~Mailer()
{
    // Without a started thread, nothing needs stopping or cleaning up.
    if (!thread.joinable())
        return;
    {
        // Stopping is set under the lock, so the worker cannot check it and then sleep through the
        // notify.
        const std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
    curl_global_cleanup();
}

// The message, Date header included, is built when it is queued, not when it is sent.
void Mailer::Send(const QString &subject, const QString &body)
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (queue.size() >= MostQueued) {
            // The head may be under way: the next oldest makes room.
            queue.erase(queue.begin() + 1);
            std::fprintf(stderr, "quorind: alert mails to %s are behind: an older one was dropped\n", qPrintable(host));
        }
        queue.push_back(Message(from, to, subject, body));
    }
    wake.notify_all();
}

void Mailer::Run()
{
    // The retry pause doubles after each failed attempt, 1, 2, 4 … s, up to 300 s. A success
    // resets it to 1 s.
    std::chrono::seconds pause(1);
    std::unique_lock<std::mutex> hold(lock);
    while (!stopping) {
        if (queue.empty()) {
            wake.wait(hold);
            continue;
        }
        // The front is copied and the lock released while delivering, so Send is never held up by
        // a slow server.
        const QByteArray message = queue.front();
        hold.unlock();
        const bool sent = Deliver(message);
        hold.lock();
        if (sent) {
            // Only a delivered message leaves the queue; a failed one is tried again after the
            // pause.
            queue.pop_front();
            pause = std::chrono::seconds(1);
            continue;
        }
        // A new mail does not cut the pause short, because only stopping ends the wait early.
        wake.wait_for(hold, pause, [this] { return stopping.load(); });
        pause = std::min(pause * 2, std::chrono::seconds(300));
    }
}

bool Mailer::Deliver(const QByteArray &message)
{
    // Each message gets a fresh handle and recipient list, both freed before returning.
    CURL *curl = curl_easy_init();
    if (!curl)
        return false;
    const QByteArray sender = '<' + from + '>';
    curl_slist *recipients = nullptr;
    for (const QByteArray &address : to)
        recipients = curl_slist_append(recipients, ('<' + address + '>').constData());
    Reading reading{message};
    char why[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, sender.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    // A password goes over TLS only; without one, STARTTLS is taken when the server offers it.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(user.isEmpty() ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reading);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // No signals for timeouts, which libcurl needs when it runs outside the main thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stopping);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, why);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    // A failure caused by stopping is not logged; every other one is, with libcurl's detailed
    // reason when it gave one.
    if (result != CURLE_OK && !stopping)
        std::fprintf(stderr, "quorind: cannot send an alert mail through %s: %s\n", qPrintable(host),
                     why[0] ? why : curl_easy_strerror(result));
    return result == CURLE_OK;
}
