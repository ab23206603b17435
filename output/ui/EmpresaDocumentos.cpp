/*
 * Hosts a document frame bound to the company itself and registers the way to open it. The
 * constructor fills the frame's settings and record key and then starts it; from there on the
 * frame does the loading and saving. The opener looks up the main data module at each call, so a
 * newly built window gets the company that is current at that moment.
 */
#include "output/ui/EmpresaDocumentos.h"

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "base/Excepciones.h"
#include "widgets/WindowRegistry.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFrmEmpresaDocumentos::TFrmEmpresaDocumentos(TContextoSesion& sesion, const TAjustesDocumentos& ajustes, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmEmpresaDocumentos"));
    setWindowTitle(QStringLiteral("Documentos de la empresa"));
    // Closing deletes the window and with it the frame, whose destructor saves a description still
    // pending.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    auto* arriba = new QHBoxLayout;
    arriba->addWidget(new QLabel(QStringLiteral("Empresa:"), this));
    auto* nombre = new QLabel(ajustes.PDF.Autor, this);
    nombre->setObjectName(QStringLiteral("lblEmpresa"));
    QFont f = nombre->font();
    f.setBold(true);
    nombre->setFont(f);
    arriba->addWidget(nombre, 1);
    lay->addLayout(arriba);

    frame_ = new TframeDocumentos(sesion, this);
    frame_->Ajustes = ajustes;
    frame_->RutaDocumentos = ajustes.Rutas.RutaDocumentosEmpresa;
    // The record is the table "empresas" plus the company code as first identifier. The key must
    // be complete before Inicializa, which lists the documents and tests the storage folder from
    // these fields.
    frame_->OrigenTabla = QStringLiteral("empresas");
    frame_->Empresa = sesion.EmpresaCodigo();
    frame_->OrigenID1 = QString::number(sesion.EmpresaCodigo());
    frame_->OrigenID2 = frame_->OrigenID3 = frame_->OrigenID4 = QString(QLatin1String(""));
    lay->addWidget(frame_, 1);

    auto* abajo = new QHBoxLayout;
    abajo->addStretch(1);
    auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    aceptar->setObjectName(QStringLiteral("btnAceptar"));
    abajo->addWidget(aceptar);
    lay->addLayout(abajo);
    connect(aceptar, &QPushButton::clicked, this, &QWidget::close);
    resize(980, 640);
    frame_->Inicializa();
}

void TFrmEmpresaDocumentos::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

TFrmEmpresaDocumentos* AbreEmpresaDocumentos(TContextoSesion& sesion, const TAjustesDocumentos& ajustes)
{
    return widgets::openOnce<TFrmEmpresaDocumentos>(QStringLiteral("FrmEmpresaDocumentos"), [&] {
        return new TFrmEmpresaDocumentos(sesion, ajustes);
    });
}

void InstalaVentanasDocumentos()
{
    widgets::registerOpener(QStringLiteral("FrmEmpresaDocumentos"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return nullptr;
        // A failure while reading the settings or building the window is shown here and becomes a
        // null result, so it does not reach the menu code.
        try {
            return AbreEmpresaDocumentos(dm->Contexto(), AjustesDocumentosEmpresa(dm->Contexto().Empresa()));
        } catch (const std::exception& e) {
            MensajeError(TextoExcepcion(e));
            return nullptr;
        }
    });
}
