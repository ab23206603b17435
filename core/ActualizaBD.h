#pragma once
// One step of the schema upgrade that follows a program update: the master script of the
// channel compared with the live database, the check that this copy is the only one connected,
// and the upgrade itself (script before, the difference, script after), every step logged.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/ActualizacionWeb.h"
#include "core/Arranque.h"
#include "core/Configuracion.h"

// False for an empty line and for the header and audit-trigger lines of a comparison script.
bool LineaSignificativa(const QString& linea);
bool ScriptConCambios(const QStringList& lineas);
// The figures the database keeps from other rows, made right for rows written before it kept
// them (the collected amount of each issued invoice); -1 when the database has no such figure.
// Returns the rows changed.
int ActualizaDatosDerivados(db::Connection& c);
// Folder of the update logs: "Quenvar/Velmora/Actualización automática/" under the shared documents.
QString CarpetaLogActualizacion();

class TdmActualizaBD {
public:
    TdmActualizaBD(TWebUpdate& web, TConfiguracionBD configuracion, QString nombrePrograma, QStringList argumentos,
                   QString carpetaLog = CarpetaLogActualizacion());

    QString FicheroLog;
    QString FicheroLogError;
    bool LogTodo = false;

    void EscribeLog(const QString& texto) const;
    void EscribeError(const QString& texto) const;
    // HTTP GET of a script of the channel into the file, checked against the signed descriptor.
    void DescargaFichero(const QString& nombre, const QString& fichero);
    bool CompruebaClientesConectados();
    bool CalculaScriptActualizacion(QStringList& lineas);
    bool ConfirmaUsuarioUnico();
    // The whole upgrade; antesDeCambios runs once just before the first statement. Throws on failure.
    void AplicaActualizacionBD(const std::function<void()>& antesDeCambios = {});

    // Descriptor already read and checked by the caller (else read on first need).
    void EstableceDescriptor(const TDescriptorActualizacion& d) { descriptor_ = d; }

private:
    QString DescargaScript(const QString& nombre, bool master);
    void EjecutaScript(db::Connection& c, const QString& script);
    void ActualizaCatalogo(db::Connection& c);
    const TDescriptorActualizacion& Descriptor();

    TWebUpdate& web_;
    TConfiguracionBD cfg_;
    QString programa_;
    QStringList argumentos_;
    std::optional<TDescriptorActualizacion> descriptor_;
};

// The update and upgrade of the program: TWebUpdate and TdmActualizaBD behind the start-up seam.
class TActualizadorVelmora : public IActualizador {
public:
    TActualizadorVelmora(TConfiguracionBD configuracion, QString carpetaPrograma, QString nombrePrograma,
                         QStringList argumentos, TOrigenActualizacion origen = LeeOrigenActualizacion(),
                         QString carpetaLog = CarpetaLogActualizacion());
    bool CompruebaYAplica(QString* error) override;
    bool ActualizaBD(bool ignoraUnicoCliente, QString* error, const std::function<void()>& antesDeCambios) override;
    TWebUpdate& Web() { return web_; }
    void OlvidaPassword() { cfg_.OlvidaPassword(); }
    QString VersionActual;

private:
    TConfiguracionBD cfg_;
    QString programa_;
    QStringList argumentos_;
    QString carpetaLog_;
    TWebUpdate web_;
};
