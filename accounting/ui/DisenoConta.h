#pragma once
// The layout and the run the batch posting windows share: the range fields' form on top, the
// read-only memo "Observaciones:", the progress bar and "&Aceptar" (default) / "&Cancelar"
// ("Volver a la pantalla anterior", closes the window); a run asks first, empties the memo, posts
// under the wait cursor with one memo line per failure and a bar step per document, and ends with
// "El proceso de enlace contable ha finalizado.".
#include <QDate>
#include <QString>
#include <functional>

class QDateEdit;
class QDialog;
class QFormLayout;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The wait cursor while a posting window works.
struct TEsperaConta {
    TEsperaConta();
    ~TEsperaConta();
    TEsperaConta(const TEsperaConta&) = delete;
    TEsperaConta& operator=(const TEsperaConta&) = delete;
};

class TDisenoConta {
public:
    // Lays the pieces out on `ventana` (the form empty, to be filled by the window).
    explicit TDisenoConta(QDialog& ventana);

    QFormLayout* const form;
    QPlainTextEdit* const memo; // object name "mmObservaciones"
    QProgressBar* const progreso;
    QPushButton* const aceptar;
    QPushButton* const cancelar;

    // A date row of the form ("dd/MM/yyyy", calendar popup).
    QDateEdit* Fecha(const QString& etiqueta);
    // Proposes a range: each date, or today when it is not valid.
    static void Propone(QDateEdit* desde, QDateEdit* hasta, const QDate& min, const QDate& max);

    using TError = std::function<void(const QString&)>;
    using TPaso = std::function<void()>;
    // A run over `n` documents: the bar set to n and empty, the question `pregunta` (No by
    // default); on Yes `corre` posts with the memo's line and the bar's step, then the end notice.
    // No documents: the notice `nada` instead of the question, and nothing runs. False when
    // nothing ran. With `atiendeEventos` each step lets pending events run (user input
    // excluded); otherwise it repaints the bar and the memo.
    bool Ejecuta(int n, const QString& pregunta, const QString& nada, const std::function<void(const TError&, const TPaso&)>& corre,
                 bool atiendeEventos = false);

private:
    QDialog& ventana_;
};
