/*
 * Lets the user pick a customer through an address control that the caller keeps open, and leaves
 * the control on the record taken. The four search fields are numbered 0 to 3 and that number is
 * also the search key, so typing in a field or entering it repositions the list on its key.
 * ReadLine() reads the highlighted line into the control, and its status in FReadStatus decides
 * whether details are shown and whether Take() succeeds. FAccess is a guarded pointer and is
 * tested before use, since the window exists before SetAccess() is called.
 */
#include "ZRDebSearch.h"

#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "Notiz.h"
#include "SearchLogic.h"
#include "SearchPanels.h"
#include "SearchWindows.h"
#include "TPathHelper.h"
#include "TVAccess.h"

std::function<void(QWidget*, const QString&)> TDebSearch::NotesWindow = [](QWidget* owner, const QString& file) {
  TNotizForm notes(owner);
  notes.FileName = file;
  notes.exec();
};

TDebSearch::TDebSearch(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("DebSearch"));
  setWindowTitle(QStringLiteral("Kunden suchen..."));
  setMinimumSize(580, 200);
  FFormPosition = SearchPanels::Placement(this, QStringLiteral("DebSearch"));

  auto* top = new QVBoxLayout(this);
  auto* yellow = SearchPanels::YellowPanel(this);
  auto* yl = new QVBoxLayout(yellow);
  auto* row = new QHBoxLayout;
  SDebKonto = new QLineEdit(yellow);
  SDebName = new QLineEdit(yellow);
  SDebStrasse = new QLineEdit(yellow);
  SDebOrt = new QLineEdit(yellow);
  // Six-digit customer numbers exist: the number field takes ten characters.
  SDebKonto->setMaxLength(10);
  SDebKonto->setFixedWidth(80);
  const char* hints[] = {"|Suchen nach Kundennummer   RETURN = Auswahlliste  ",
                         "|Suchen nach Kundenname   RETURN = Auswahlliste",
                         "|Suchen nach Kundenstraße   RETURN = Auswahlliste",
                         "|Suchen nach Kundenort   RETURN = Auswahlliste"};
  // The array is a copy of the four pointers, so it can be taken only after the edits have been
  // created.
  const auto fields = Fields();
  for (int k = 0; k < 4; ++k) {
    QLineEdit* f = fields[size_t(k)];
    // Drops the leading bar, so the tip begins with "Suchen".
    f->setToolTip(QString::fromUtf8(hints[k]).mid(1));
    f->installEventFilter(this);
    row->addWidget(f);
    // textEdited reports typing only, not clear(), so the clearing in FieldEntered() does not
    // start a second search.
    connect(f, &QLineEdit::textEdited, this, [this, k](const QString& text) {
      if (!FAccess) return;
      SearchPanels::SearchAndHighlight(DEBListe, QLatin1Char('D'), text, k);
    });
  }
  SBFragment = new QToolButton(yellow);
  SBFragment->setText(QStringLiteral("..."));
  SBFragment->setToolTip(QStringLiteral("F2 oder Klick = Suchdialog"));
  connect(SBFragment, &QToolButton::clicked, this, &TDebSearch::SBFragmentClick);
  row->addWidget(SBFragment);
  yl->addLayout(row);
  Heading = new QLabel(QStringLiteral("Konto-Nr.       Name                                              Straße                                         PLZ  - Ort"), yellow);
  yl->addWidget(Heading);
  top->addWidget(yellow);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  DEBListe = new TBTR_ListBox(splitter);
  DEBListe->setObjectName(QStringLiteral("DEBListe"));
  DEBListe->ListKind = QLatin1Char('D');
  DEBListe->setToolTip(QStringLiteral("OBEN/UNTEN = Blättern  RETURN = Übernehmen   ESC = Konto-Nr.; F2 = Notiz "));
  Memo1 = new QTextEdit(splitter);
  Memo1->setReadOnly(true);
  // The list's columns follow the heading above it: the list takes the window's width but for a
  // narrow detail panel, so that names and streets are not cut.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->setSizes({440, 120});
  top->addWidget(splitter, 1);
  auto* buttons = new QHBoxLayout;
  TakeButton = new QPushButton(QStringLiteral("&Übernehmen"), this);
  // Push buttons in a dialog are auto-default; left that way, a Return that no other widget
  // consumes would press this one.
  TakeButton->setAutoDefault(false);
  buttons->addStretch();
  buttons->addWidget(TakeButton);
  top->addLayout(buttons);
  connect(TakeButton, &QPushButton::clicked, this, &TDebSearch::Take);
  connect(DEBListe, &TBTR_ListBox::OnClick, this, &TDebSearch::ReadLine);
  connect(DEBListe->InnerList(), &QListView::clicked, this, [this] { ReadLine(); });
  connect(DEBListe, &TBTR_ListBox::OnDblClick, this, &TDebSearch::Take);
  connect(DEBListe, &TBTR_ListBox::OnKeyDown, this, [this](int key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Escape)
      SDebKonto->setFocus();
    else if (key == Qt::Key_F2)
      OpenNotes();
    else
      ReadLine();
  });
}

void TDebSearch::SetAccess(TVAccess* control) {
  FAccess = control;
  DEBListe->ListKind = QLatin1Char('D');
  DEBListe->SetBTR_Access(control);
}

void TDebSearch::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FFormPosition->RestorePosition();
  DEBListe->ListKind = QLatin1Char('D');
  if (FAccess) {
    // The same state that entering the number field gives: key 0 with no search text.
    SearchPanels::SearchAndHighlight(DEBListe, QLatin1Char('D'), QString(), 0);
  }
}

// Both accept() and reject() end here, so the placement is saved on either way out.
void TDebSearch::done(int r) {
  FFormPosition->SavePosition();
  QDialog::done(r);
}

bool TDebSearch::eventFilter(QObject* watched, QEvent* e) {
  const auto fields = Fields();
  for (int k = 0; k < 4; ++k) {
    if (watched != fields[size_t(k)]) continue;
    if (e->type() == QEvent::FocusIn) {
      FieldEntered(k);
    } else if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        DEBListe->SetFocus();
        return true;
      }
      // On the other three fields Escape is not consumed here and goes on to the normal handling.
      if (key == Qt::Key_Escape && k == 0) {
        reject();
        return true;
      }
      if (key == Qt::Key_F2) {
        SBFragmentClick();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TDebSearch::FieldEntered(int key) {
  // Entering a field starts it afresh, so that the empty field and the list restarted below agree.
  Fields()[size_t(key)]->clear();
  if (!FAccess) return;
  SearchPanels::SearchAndHighlight(DEBListe, QLatin1Char('D'), QString(), key);
  ShowDetail();
}

void TDebSearch::ReadLine() {
  if (!FAccess) return;
  const int32_t position = SearchPanels::HighlightedPosition(DEBListe);
  // Without a highlighted line FReadStatus keeps its former value, which is why Take() and
  // OpenNotes() test the cursor line as well.
  if (position == 0) return;
  FAccess->SetPosition(position);
  FReadStatus = FAccess->GetDirect();
  ShowDetail();
}

void TDebSearch::ShowDetail() {
  Memo1->clear();
  if (!FAccess) return;
  if (FReadStatus != 0) return;  // no record to show
  for (const auto& l : SearchLogic::CustomerDetail([this](const QString& f) { return FAccess->FieldValue(f); })) {
    // The colour applies to text added afterwards, so it has to be set before append().
    Memo1->setTextColor(l.Red ? Qt::red : Qt::black);
    Memo1->append(l.Text);
  }
}

void TDebSearch::Take() {
  if (!FAccess) return;
  // Typing highlights a line without reading it, so the control may still stand elsewhere; this
  // read puts it on the customer before the window closes.
  ReadLine();
  if (DEBListe->CursorLine() < 0 || FReadStatus != 0) {
    // The highlighted customer could not be read: nothing is taken.
    Memo1->clear();
    return;
  }
  Cancelled = false;
  accept();
}

void TDebSearch::SBFragmentClick() {
  if (!FAccess) return;
  const int position = CatalogPicker()(this, QLatin1Char('A'), QLatin1Char('D'));
  if (position == 0) return;
  FAccess->SetPosition(position);
  FReadStatus = FAccess->GetDirect();
  // On a failed read the window stays open and Cancelled stays true, so the caller is not told
  // that a customer was chosen.
  if (FReadStatus != 0) {
    Memo1->clear();
    return;
  }
  Cancelled = false;
  accept();
}

void TDebSearch::OpenNotes() {
  if (!FAccess) return;
  ReadLine();
  if (DEBListe->CursorLine() < 0 || FReadStatus != 0) return;
  // The field is trimmed before the extension is added: "1234  " becomes "1234.TXD".
  const QString file = TPathHelper::FileInFolder(TForm_Controll::GetPfad(1),
                                                 FAccess->FieldValue(QStringLiteral("Konto")).trimmed() + QStringLiteral(".TXD"));
  if (file.isEmpty()) return;
  NotesWindow(this, file);
  // By now the notes window has closed. The working directory goes back to the root path; with
  // none set, the current path is set to itself and nothing changes.
  QDir::setCurrent(BTRVI::RootPath.isEmpty() ? QDir::currentPath() : BTRVI::RootPath);
}
