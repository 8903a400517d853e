/*
 * Run as root, hands a file about to replace path to the owner of path, or else of path's folder,
 * so the service keeps access to it.
 */
#include "FileOwner.h"

#include <QFile>
#include <QFileInfo>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString UserName(uid_t uid)
{
    const passwd *entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

} // namespace

bool KeepOwner(int descriptor, const QString &path, QString *error, const QString &command)
{
    if (::geteuid() != 0)
        return true;
    for (const QString &candidate : {path, QFileInfo(path).absolutePath()}) {
        struct stat owner {};
        // A missing path or a root owner moves on to the folder; when both are, the file stays
        // root's.
        if (::stat(QFile::encodeName(candidate).constData(), &owner) != 0 || owner.st_uid == 0)
            continue;
        if (::fchown(descriptor, owner.st_uid, owner.st_gid) == 0)
            return true;
        *error = QStringLiteral("%1 must stay %2's, and root cannot give it to %2 here; run: runuser -u %2 -- quorind %3 ...")
                     .arg(path, UserName(owner.st_uid), command);
        return false;
    }
    return true;
}
