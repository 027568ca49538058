#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace kesto {

// What a second start asks of the running program, and what that one
// answers: a few "key=value" lines under a first line that names the kind
// and the version of the format.
//
//     kesto-orvelle-request 1
//     show=history
//     clean-below=20
//
// Keys are lower-case words joined by '-'; values are one line of text.
// A message is small and bounded (kLargestMessage bytes, kMostFields
// lines), so a reader never reads much, whatever it is given.
class InstanceMessage
{
public:
    enum class Kind
    {
        Request,
        Reply
    };

    static constexpr int kVersion = 1;
    static constexpr qsizetype kLargestMessage = 4096;
    static constexpr int kMostFields = 64;
    static constexpr qsizetype kLongestKey = 40;
    static constexpr qsizetype kLongestValue = 1024;

    explicit InstanceMessage(Kind kind = Kind::Request) : kind_(kind) {}

    Kind kind() const { return kind_; }
    const QList<std::pair<QString, QString>>& fields() const { return fields_; }
    bool has(const QString& key) const;
    // The first value under `key`, else empty.
    QString value(const QString& key) const;
    QStringList values(const QString& key) const;
    // Sets `key` to `value`, replacing what it held.
    void set(const QString& key, const QString& value);
    // Adds one more value under `key`.
    void add(const QString& key, const QString& value);

    QByteArray encoded() const;
    // The message in `bytes`, or nothing with the reason in `problem`.
    static std::optional<InstanceMessage> decode(Kind kind, const QByteArray& bytes,
                                                 QString* problem);

private:
    Kind kind_;
    QList<std::pair<QString, QString>> fields_;
};

// Whether `text` may stand as a key, or as a value, in a message.
bool isMessageKey(const QString& text);
bool isMessageValue(const QString& text);

} // namespace kesto
