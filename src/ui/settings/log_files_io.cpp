/*
 * Disk-backed LogFiles. Listing turns each QFileInfo of a folder into a LogDirectoryEntry. Reading
 * hands the open, read and decode to a pool thread, which returns a ReadOutcome. Once the awaiting
 * coroutine resumes, readText turns a failure or bad encoding into the exception the header names.
 */
#include "ui/settings/log_files_io.h"

#include "core/errors.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <utility>

namespace mivor::ui {
namespace {

// What a read on the pool gives back: exceptions stay on their thread.
struct ReadOutcome {
    QString text;
    std::optional<std::string> failure;
    bool badEncoding = false;
};

// Runs on a pool thread and never throws: an open or read failure fills `failure` with Qt's error
// text and leaves `text` empty.
ReadOutcome readAndDecode(const QString& path) {
    ReadOutcome outcome;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        outcome.failure = file.errorString().toStdString();
        return outcome;
    }
    const QByteArray bytes = file.readAll();
    // readAll can stop short on a read error; this check keeps a partial file from being decoded
    // as if it were whole.
    if (file.error() != QFileDevice::NoError) {
        outcome.failure = file.errorString().toStdString();
        return outcome;
    }
    // QString::fromUtf8 would replace bad bytes silently; the decoder
    // reports them.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    outcome.text = decoder.decode(bytes);
    outcome.badEncoding = decoder.hasError();
    return outcome;
}

}  // namespace

QCoro::Task<std::vector<LogDirectoryEntry>> DiskLogFiles::list(std::string directory) {
    std::vector<LogDirectoryEntry> entries;
    if (directory.empty()) {
        co_return entries;
    }
    const QDir dir(QString::fromStdString(directory));
    if (!dir.exists()) {
        co_return entries;
    }
    // Hidden and system entries are listed too, and they are left unsorted, because the controller
    // filters by name and sorts afterwards.
    const QFileInfoList infos =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    entries.reserve(static_cast<std::size_t>(infos.size()));
    for (const QFileInfo& info : infos) {
        entries.push_back(LogDirectoryEntry{info.absoluteFilePath().toStdString(), info.fileName().toStdString(),
                                            info.isFile()});
    }
    co_return entries;
}

QCoro::Task<QString> DiskLogFiles::readText(std::string path) {
    const QString filePath = QString::fromStdString(path);
    QFuture<ReadOutcome> reading = QtConcurrent::run([filePath] { return readAndDecode(filePath); });
    ReadOutcome outcome = co_await reading;
    // The failure is checked before the encoding, so an unreadable file never reports invalid
    // UTF-8.
    if (outcome.failure) {
        throw core::PlainException("Cannot read " + path + ": " + *outcome.failure);
    }
    if (outcome.badEncoding) {
        throw core::FormatException("Invalid UTF-8 in " + path);
    }
    co_return std::move(outcome.text);
}

}  // namespace mivor::ui
