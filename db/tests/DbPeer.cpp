// A second process on a test database, standing in for a connection service or another
// workstation. Reads server, path, user and password from the first four lines of standard
// input (never the command line), then runs one job:
//   cola N              N transactions, each storing one received Portic and one received
//                       Valencia message and posting the event "MensajePuerto"; prints "hecho N"
//   bloquea E A C       updates trip E/A/C in an open transaction, prints "bloqueado", then
//                       commits on the input line "confirma" or rolls back on any other
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

#include "db/Connection.h"
#include "db/Engine.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "base/Reloj.h"

namespace {

QString line()
{
    std::string s;
    std::getline(std::cin, s);
    return QString::fromStdString(s).trimmed();
}

void say(const QString& s)
{
    std::cout << s.toStdString() << std::endl;
}

} // namespace

int main(int argc, char** argv)
{
    db::prepareEmbeddedEngine();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::cerr << "uso: db_peer cola N | bloquea EMPRESA ANO CODIGO" << std::endl;
        return 2;
    }
    db::ConnectionParams p;
    p.server = line();
    p.path = line();
    p.user = line();
    p.password = line();
    try {
        db::Connection c;
        c.open(p);
        if (args[0] == QLatin1String("cola") && args.size() == 2) {
            const int n = args[1].toInt();
            for (int i = 1; i <= n; ++i) {
                db::Transaction t(c);
                db::Query(t, QStringLiteral("INSERT INTO PORTICRECIBIDO (RECEPCION, TIPO, XML, ESTADO, HEADERNUMBER) "
                                            "VALUES (:R, 'COPRAR', :X, 0, :N)"))
                    .bind("R", reloj::ahora()).bind("X", QStringLiteral("<Mensaje n=\"%1\"/>").arg(i))
                    .bind("N", QString::number(i)).execute();
                db::Query(t, QStringLiteral("INSERT INTO VALENCIAPORTRECIBIDO (ID, RECEPCION, TIPO, ESTADO, HEADERNUMBER) "
                                            "VALUES (:ID, :R, 'APERAK', 0, :N)"))
                    .bind("ID", i).bind("R", reloj::ahora()).bind("N", QString::number(i)).execute();
                db::Query(t, QStringLiteral("EXECUTE BLOCK AS BEGIN POST_EVENT 'MensajePuerto'; END")).execute();
                t.commit();
            }
            say(QStringLiteral("hecho %1").arg(n));
        } else if (args[0] == QLatin1String("bloquea") && args.size() == 4) {
            db::Transaction t(c);
            db::Query u(t, QStringLiteral("UPDATE VIAJES SET ORDERCLIENTE = 'SERVICIO' "
                                          "WHERE EMPRESA = :E AND ANO = :A AND CODIGO = :C"));
            u.bind("E", args[1].toInt()).bind("A", args[2].toInt()).bind("C", args[3].toInt()).execute();
            say(QStringLiteral("bloqueado %1").arg(u.rowsAffected()));
            if (line() == QLatin1String("confirma"))
                t.commit();
            else
                t.rollback();
            say(QStringLiteral("fin"));
        } else {
            std::cerr << "orden desconocida" << std::endl;
            return 2;
        }
    } catch (const db::Error& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}
