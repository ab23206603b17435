#pragma once
// Firebird POST_EVENT notifications, delivered on the thread that owns this object
// (the Qt main thread in the program).
#include <QObject>
#include <QStringList>
#include <memory>

namespace db {

class Connection;

class Events : public QObject {
    Q_OBJECT
public:
    // At most 15 names per object (the engine's event block limit).
    Events(Connection& connection, const QStringList& names, QObject* parent = nullptr);
    ~Events() override;

    const QStringList& names() const { return names_; }

signals:
    void eventFired(const QString& name, int count);

private slots:
    void onDelivered(const QByteArray& updated);

public:
    struct State;

private:
    void requeue();

    Connection& conn_;
    QStringList names_;
    std::shared_ptr<State> state_;
};

} // namespace db
