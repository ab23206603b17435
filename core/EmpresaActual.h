#pragma once
// The current company: the company loop of start-up, loading a company's settings into the
// session (folders of its document store, default report models, e-mail accounts, the user's
// profile values), the list the chooser offers and the last company kept for the next start.
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "core/ContextoSesion.h"

class TDMPrincipal;
class TdmSeguridad;
class TdmSeguridadUserConfig;

// A company the chooser lists.
struct TEmpresaLista {
    int Codigo = 0;
    QString Abreviatura;
    QString CIF;
    QString RazonSocial;
};

class TEmpresaActual : public QObject {
    Q_OBJECT
public:
    static inline const QString kErrorConfiguracion = QStringLiteral(
        "Ha ocurrido un error accediendo a los datos de configuración.\r\nCompruebe la base de datos y vuelva a iniciar Velmora.");
    static inline const QString kErrorEmpresa = QStringLiteral(
        "Ha ocurrido un error accediendo a los datos de la empresa.\r\nCompruebe la base de datos y vuelva a iniciar Velmora.");
    static inline const QString kRutaDocumentos = QStringLiteral(
        "La ruta a documentos parece incorrecta o inaccesible.\r\n"
        "Las funciones con imagenes o documentos no funcionarán correctamente.");
    static inline const QString kCerrarVentanas =
        QStringLiteral("Para cambiar de empresa debe cerrar todas las ventanas de la aplicación.");
    static inline const QString kErrorEmpresas = QStringLiteral("Ha ocurrido un error recuperando los datos de empresas:\r\n\r\n");

    explicit TEmpresaActual(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TEmpresaActual() override;

    // The modules a load refreshes when they exist: the shared lookups and the database context,
    // the permissions and the branch, the user's profile row.
    void EstableceModulos(TDMPrincipal* principal, TdmSeguridad* seguridad, TdmSeguridadUserConfig* perfil);
    // The default model of a report kind of a company (0 when none) and its grouping flag.
    using TModeloDefecto = std::function<int(db::Connection& conexion, int empresa, int tipo, bool& agrupado)>;
    void EstableceModelosDefecto(TModeloDefecto lector) { modelos_ = std::move(lector); }

    // The company to load, or the one loaded; -1 when none.
    int EmpresaCodigo = -1;

    // EmpresaCodigo = the last company used on this machine (user preference Empresas/Codigo).
    void LeeUltimaEmpresa();
    // Loads company EmpresaCodigo into the session. False on any error (nothing shown; the
    // reason is logged and kept in UltimoError).
    bool BuscarDatosEmpresa();

    // Shows the chooser modally: Elegida when it loaded a company, Cancelada when it was closed
    // without one while a company stays loaded, Error otherwise.
    enum class TEleccion { Elegida, Cancelada, Error };
    using TSelector = std::function<TEleccion(TEmpresaActual&)>;
    // Start-up: the profile (and the user's last company), then the last company or the chooser
    // until one is loaded; then the lookups and the database context. False when the program must
    // end (the reason was shown).
    bool CargarUsuarioEmpresa(const TSelector& selector);
    // The chooser's choice: loads that company, then the lookups that are open, the user's
    // profile and e-mail accounts and the database context. On failure shows kErrorEmpresa at
    // once and returns false: the program must end.
    bool SeleccionaEmpresa(int codigo);

    // The profile values of the user (under security) or of the company; with LeerUltimaEmpresa
    // the user's last company becomes EmpresaCodigo. Throws on a database error.
    void CargaPerfilUsuario(bool LeerUltimaEmpresa);
    // The e-mail accounts, then the profile values.
    void RefrescarUsuario();
    // The five e-mail accounts of the current company (and the user's own general account).
    void CargaConfiguracionesEmail();

    // The companies the logged-in user may see, in code order. Throws on a database error.
    QList<TEmpresaLista> EmpresasVisibles() const;

    // Keeps the loaded company for the next start (user preference and the user's profile).
    void GuardaUltimaEmpresa();

    // "Velmora - " + the company's name.
    QString TituloVentana() const;
    QString UltimoError() const { return ultimoError_; }
    TContextoSesion& Sesion() const { return sesion_; }

signals:
    // After each successful load.
    void EmpresaCargada(int codigo);

private:
    void preparaCarpetas(TAjustesEmpresa& a, const QString& raiz);
    void leeModelos(TAjustesEmpresa& a);
    QVariantMap perfilUsuario(int empresa) const;
    bool conUsuarioSeguridad() const;
    void aplicaPerfil(TAjustesEmpresa& a, const QVariantMap& perfil) const;
    void aplicaOpciones(TAjustesEmpresa& a, const QVariantMap& perfil) const;

    TContextoSesion& sesion_;
    TDMPrincipal* principal_ = nullptr;
    TdmSeguridad* seguridad_ = nullptr;
    TdmSeguridadUserConfig* perfil_ = nullptr;
    TModeloDefecto modelos_;
    QVariantMap fila_;          // the loaded company's EMPRESAS row
    QString ultimoError_;
};

// The one instance while it exists (nullptr otherwise).
TEmpresaActual* EmpresaActual();
