#pragma once
// The documents panel every record window embeds: thumbnails of the record's documents, a
// viewer (pictures, PDF, stored e-mails), and the actions on them: scan, load, drop, paste,
// copy, rename, rotate, print, save a copy, e-mail, delete, categories and filters.
//
// Owner contract: set the fields, call Inicializa (again when the record changes). With a
// Transaccion the rows (and so the files) are saved or discarded with the owner's record: call
// PostPendiente before committing it. Without one every change is committed at once.
#include "output/Documentos.h"
#include "output/VelMultiprintClasses.h"

#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMimeData;
class QPdfDocument;
class QPdfView;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class TContextoSesion;

namespace db {
class RecordSet;
class Transaction;
}

// Company settings the frame uses.
struct TAjustesDocumentos {
    bool DocumentosAPDF = false;           // EmpresaDocumentosAPDF
    bool DocumentosUnificarPDF = false;    // EmpresaDocumentosUnificarPDF
    TOpcionesPDF PDF;                      // company name, EmpresaDocumentosPDFClave
    QString RutaInicial;                   // RDPRutaInicialGestor
    QString RutaDocumentosEDI;             // where mail attachments are saved by default
    TEmailConfig EmailConfigGeneral;
    TRutasDocumentos Rutas;
    QString Escaner;                       // SANE device; empty: the first one found
};

struct TAjustesEmpresa;
// The document settings of a company's loaded settings (the stored PDF password deciphered).
// Throws std::runtime_error when that password cannot be deciphered.
TAjustesDocumentos AjustesDocumentosEmpresa(const TAjustesEmpresa& empresa);

class TframeDocumentos : public QWidget {
    Q_OBJECT
public:
    explicit TframeDocumentos(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TframeDocumentos() override;

    QString RutaDocumentos;
    int Empresa = 0;
    QString OrigenTabla;
    QString OrigenID1, OrigenID2, OrigenID3, OrigenID4;
    db::Transaction* Transaccion = nullptr;
    TAjustesDocumentos Ajustes;

    const QString Prefijo = QStringLiteral("F");
    QString FiltroTiposIDs;
    QStringList ListaEscaneado;

    void Inicializa();
    // The company's document settings; without its PDF password the documents are still listed.
    void CargaAjustes(const TAjustesEmpresa& empresa);
    // A record of the company keyed by its code alone: settings, folder, origin, keys and the
    // transaction the rows are written in, then Inicializa.
    void ApuntaFicha(const TAjustesEmpresa& empresa, QString TRutasDocumentos::*ruta, const QString& tabla, int codigoEmpresa,
                     const QString& codigo, db::Transaction* transaccion);
    void CambiaCodigo(const QString& Key1, const QString& Key2, const QString& Key3, const QString& Key4);
    // A record pointed at by ApuntaFicha whose code may change while it is edited (carriers,
    // creditors). Before its save commits: the pending description written and the rows moved to
    // the new code (only named, when the record was never stored); false when they could not be.
    bool FichaAntesDeConfirmar(const QString& codigoNuevo, bool enBaseDeDatos);
    // After its save: saved, the rows' code is the record's; not saved, they go back to the code
    // they are stored under.
    void FichaTrasGuardar(bool guardado, const QString& codigo);
    // A document of the company (an invoice, a quotation) keyed by those fields of its record,
    // its rows written in a transaction of the frame's own that GuardaDocumento commits once the
    // document is saved: settings, folder, origin and keys, then Inicializa.
    void ApuntaDocumento(const TAjustesEmpresa& empresa, QString TRutasDocumentos::*ruta, const QString& tabla,
                         const db::RecordSet& registro, const QStringList& campos);
    // The document saved with those key values (by field): the rows follow the key and are
    // committed (a failure is told); nothing when no document transaction is open.
    void GuardaDocumento(const QVariantMap& clave);
    // The document's key changed in its record while it is edited: the rows follow it.
    void SigueClave(const db::RecordSet& registro);
    // The document transaction dropped with the document's edit.
    void SueltaDocumento();
    // An invoice of `modulo`: the rows follow its key as it changes (CambiaClave) and are
    // committed under the key it was saved with (FacturaGuardada).
    template <class Modulo> void SigueFactura(Modulo& modulo, const db::RecordSet& cabecera)
    {
        connect(&modulo, &Modulo::CambiaClave, this, [this, &cabecera](int) { SigueClave(cabecera); });
        connect(&modulo, &Modulo::FacturaGuardada, this, [this](int ano, const QString& serie, int numero) {
            GuardaDocumento({{QStringLiteral("ANO"), QString::number(ano)}, {QStringLiteral("SERIE"), serie},
                             {QStringLiteral("NUMERO"), QString::number(numero)}});
        });
    }
    // Writes the shown document's pending description; false (after the message) on failure.
    bool PostPendiente();

    // The record's listed documents, in ORDEN order, and the selected ones.
    const QList<TDocumento>& Documentos() const { return docs_; }
    QList<TDocumento> Seleccionados() const;
    void Selecciona(const QList<int>& codigos);
    std::optional<TDocumento> Actual() const;
    QString RutaFichero(const TDocumento& d) const;

    // Actions (the toolbar's buttons call these).
    void CargarDesdeDisco(const QStringList& ficheros);
    void Soltar(const QMimeData* datos);
    void Pegar();
    void Copiar();
    void Renombrar();
    void Girar(double grados);
    void GirarSeleccionandoGrados();
    void Imprimir();
    void GuardarADisco();
    void EnviarPorEmail();
    void Eliminar();
    void Escanear();
    void SeleccionarOrigen();
    void Zoom(double factor);
    void AjustarPagina();
    void TamanoOriginal();
    void AbreLista();

    // Seams of the desktop: opening a file with its program, the e-mail window's modal show,
    // and the rename dialog.
    std::function<void(const QString&)> abreFichero;
    std::function<void(QWidget*)> alCrearCorreo;
    std::function<bool(QString& nombre, const QString& extension)> pideNombre;

    QListWidget* Miniaturas() const { return miniaturas_; }
    QStackedWidget* Visor() const { return visor_; }
    QLabel* Imagen() const { return imagen_; }
    double Escala() const { return escala_; }

signals:
    void DocumentoMostrado(int codigo);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    db::Transaction& transaccion();
    void confirma();
    void falla();
    TClaveDocumentos clave() const;
    TAlmacenDocumentos almacen();
    void reconstruyeMiniaturas(std::optional<int> orden = std::nullopt);
    void muestraSeleccion(bool reconstruida = false);
    void muestraImagen(const QString& ruta);
    void muestraCorreo(const QString& ruta);
    void ocultaPaneles();
    void rellenaCategorias();
    void categoriasCambiadas();
    void filtroCambiado();
    void banderaCambiada();
    void anadeFichero(const QString& origen, bool extensionMinusculas);
    void anadeContenido(const QByteArray& datos, const QString& nombre);
    std::optional<TDocumento> documentoConNombre(const QString& nombre) const;
    QString copiaConNombre(const TDocumento& d, const QString& carpeta) const;
    void aplicaEscala();
    void abreAdjunto(QListWidgetItem* it);
    void descargaAdjunto(QListWidgetItem* it);
    void responde(const QString& direccion);

    TContextoSesion& sesion_;
    std::unique_ptr<db::Transaction> transaccionDocumento_;
    QStringList camposDocumento_;
    QString claveFicha_;   // the record code the rows are stored under
    std::unique_ptr<db::Transaction> propia_;
    QList<TDocumento> docs_;
    std::optional<int> actual_;      // CODIGO of the shown document
    bool descripcionPendiente_ = false;
    bool cargando_ = false;
    QString ultimaCarpeta_;
    QImage original_;
    double escala_ = 1.0;
    bool ajustada_ = true;

    QListWidget* miniaturas_ = nullptr;
    QStackedWidget* visor_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* imagen_ = nullptr;
    QPdfDocument* pdf_ = nullptr;
    QPdfView* pdfView_ = nullptr;
    QWidget* correo_ = nullptr;
    QLabel* correoPara_ = nullptr;
    QLabel* correoCC_ = nullptr;
    QLabel* correoEnviado_ = nullptr;
    QLabel* correoDe_ = nullptr;
    QLabel* correoAsunto_ = nullptr;
    QPlainTextEdit* correoCuerpo_ = nullptr;
    QListWidget* correoAdjuntos_ = nullptr;
    QString direccionDe_, direccionPara_, asuntoCorreo_;
    QLabel* otro_ = nullptr;
    QWidget* datos_ = nullptr;
    QLabel* fichero_ = nullptr;
    QPlainTextEdit* descripcion_ = nullptr;
    QCheckBox* adjTransportista_ = nullptr;
    QCheckBox* adjConductor_ = nullptr;
    QCheckBox* adjFactura_ = nullptr;
    QCheckBox* adjCliente_ = nullptr;
    QWidget* panelCategorias_ = nullptr;
    QListWidget* categorias_ = nullptr;
    QToolButton* filtroTipos_ = nullptr;
    QCheckBox* filtroTransportista_ = nullptr;
    QCheckBox* filtroConductor_ = nullptr;
    QCheckBox* filtroFactura_ = nullptr;
    QCheckBox* filtroCliente_ = nullptr;
    QAction* escanear_ = nullptr;
    QAction* cargar_ = nullptr;
};
