#pragma once
// Fills a transport database with one realistic Spanish demo company (code 1).
#include <QDate>
#include <QString>
#include <QStringList>

namespace db { class Connection; }

namespace tools {

// The demo's users: login, full name, password, job and branch (0: every branch; docs/demo.md
// lists them).
struct DemoUser {
    const char* login;
    const char* nombre;
    const char* clave;
    const char* puesto;
    int delegacion;
};
inline constexpr DemoUser kDemoUsers[] = {{"admin", "Administrador", "admin.demo", "Administración", 0},
                                          {"trafico1", "Vicente Blasco", "trafico1.demo", "Tráfico", 1},
                                          {"trafico2", "Amparo Soler", "trafico2.demo", "Tráfico", 2},
                                          {"facturacion", "Rosa Ferrer", "facturacion.demo", "Facturación", 1},
                                          {"gerencia", "Enrique Llopis", "gerencia.demo", "Gerencia", 0}};
// The permissions a job holds in the demo company (the administrator's come with its group).
QStringList demoPermissions(const QString& puesto);
// The password of a demo user (empty for another name).
QString demoPassword(const QString& login);

struct DemoCounts {
    int clientes = 0;
    int transportistas = 0;
    int conductores = 0;
    int vehiculos = 0;
    int viajes = 0;
    int lineas = 0;
    int facturas = 0;
};

class DemoGenerator {
public:
    // folders: where the company's documents, backups and EDI files live (created by ensure());
    // empty leaves those company settings empty. hoy: the day the company is built for (its
    // trips, invoices and due dates lie around it); invalid means the program's today.
    explicit DemoGenerator(int scale = 1, QString folders = {}, QDate hoy = {});

    // Writes company 1 and its data in one transaction, after the permission catalogue and the
    // first administrator every new database gets; the same for a given day and scale.
    DemoCounts fill(db::Connection& connection);

    // Where the company's Documentos, Copias and EDI folders belong for a database at
    // databasePath: beside a data folder named "Datos" (so $VELMORA_HOME by default), else in the
    // folder chosen for the database itself, never above it.
    static QString companyFolder(const QString& databasePath);
    // Creates Documentos, Copias and EDI in folder; throws std::runtime_error (Spanish message)
    // when one of them cannot be made.
    static void createCompanyFolders(const QString& folder);

    // Creates the database at path from the master script and fills it, unless the file exists.
    // Returns true when it created the database. A failed creation leaves no file behind.
    static bool ensure(const QString& path, const QString& schemaPath, int scale, QDate hoy = {});

private:
    int scale_;
    QString folders_;
    QDate hoy_;
};

} // namespace tools
