#include "ArticleListLogic.h"

#include <cmath>
#include <stdexcept>

#include "BTRVDatabase.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "FormControll.h"
#include "TableDesign.h"
#include "TableTransaction.h"
#include "WartTables.h"

namespace {

constexpr unsigned kArticleLists = 85, kMaterial = 6, kServices = 9;

double AliRound3(double v) { return std::round(v * 1000.0) / 1000.0; }

void AliSetFloat(btrv::TBTRVTable& t, const char* field, double v) { t.FieldByName(QString::fromLatin1(field)).SetAsFloat(v); }
void AliSetText(btrv::TBTRVTable& t, const char* field, const QString& v) {
  t.FieldByName(QString::fromLatin1(field)).SetAsString(v);
}
QString AliText(const btrv::TBTRVTable& t, const char* field) {
  return t.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}
double AliFloat(const btrv::TBTRVTable& t, const char* field) { return t.FieldByName(QString::fromLatin1(field)).AsFloat(); }

}  // namespace

TArticleListLogic::TArticleListLogic(btrv::TDM_Btrieve& module) {
  try {
    FLines = std::make_unique<btrv::TBTRVTable>();
    FLines->SetName(QStringLiteral("g_ALI"));
    OpenWartTable(module, kArticleLists, *FLines);
    FLines->SetLockFlags({});
    FLines->SetIndexName(FLines->IndexDefs().IndexNameByNumber(0));
    const std::pair<std::unique_ptr<btrv::TBTRVTable>*, std::pair<unsigned, const char*>> catalogues[] = {
        {&FMaterial, {kMaterial, "MAT_Table"}}, {&FServices, {kServices, "LEI_Table"}}};
    for (const auto& [slot, what] : catalogues) {
      *slot = std::make_unique<btrv::TBTRVTable>();
      (*slot)->SetName(what.first == kMaterial ? QStringLiteral("g_MAT") : QStringLiteral("g_LEI"));
      MasterDataTables::DesignFromDefinition(**slot, what.second);
      (*slot)->SetDatabase(&module.BTRVDatabase1);
      module.OpenTableByNumber(what.first, **slot);
      (*slot)->SetLockFlags({});
      (*slot)->SetIndexName((*slot)->IndexDefs().IndexNameByNumber(0));
    }
    FOpen = true;
  } catch (const std::exception& e) {
    FError = QString::fromUtf8(e.what());
    FOpen = false;
  }
}

TArticleListLogic::~TArticleListLogic() = default;

void TArticleListLogic::SetDevice(int project, const QString& site, const QString& device) {
  FProject = project;
  FSite = site.trimmed();
  FDevice = device.trimmed();
}

bool TArticleListLogic::InDevice() const {
  return FLines->FieldByName(QStringLiteral("ProjNr")).AsInteger() == FProject && AliText(*FLines, "StOrtNr") == FSite &&
         AliText(*FLines, "AnlNr") == FDevice;
}

TArticleLine TArticleListLogic::Read() const {
  TArticleLine l;
  l.idx = AliFloat(*FLines, "idx");
  const QString kz = AliText(*FLines, "KZ");
  l.KZ = kz.isEmpty() ? QChar() : kz[0];
  l.Konto = AliText(*FLines, "Konto");
  l.Bez1 = AliText(*FLines, "Bez1");
  l.Bez2 = AliText(*FLines, "Bez2");
  l.Einheit = AliText(*FLines, "Einheit");
  l.Menge = AliFloat(*FLines, "Menge");
  l.EK = AliFloat(*FLines, "EK");
  l.Faktor = AliFloat(*FLines, "Faktor");
  l.EP = AliFloat(*FLines, "EP");
  l.GES = AliFloat(*FLines, "GES");
  l.Position = FLines->GetPosition();
  return l;
}

QVector<TArticleLine> TArticleListLogic::Lines() {
  QVector<TArticleLine> lines;
  if (!FOpen) return lines;
  try {
    FLines->SetIndexName(FLines->IndexDefs().IndexNameByNumber(0));
    // The device's range of key 0, from position -1 on (lines below are kept but not shown).
    if (!FLines->GetGreaterOrEqual({FProject, FSite, FDevice, -1.0})) return lines;
    for (; !FLines->Eof() && InDevice(); FLines->Next())
      if (AliFloat(*FLines, "idx") > -1) lines << Read();
  } catch (const std::exception& e) {
    FError = QString::fromUtf8(e.what());
  }
  return lines;
}

double TArticleListLogic::InsertPosition(const QVector<TArticleLine>& lines, int focused, double current, bool* following) {
  if (focused < 0 || focused >= lines.size()) return current;
  const double before = focused > 0 ? lines[focused - 1].idx : 0.0;
  const bool follows = focused + 1 < lines.size();
  if (following) *following = follows;
  return follows ? before + 0.5 : lines[focused].idx + 1;
}

bool TArticleListLogic::FindArticle(QChar area, const QString& number, TCatalogArticle& article) {
  FError.clear();
  const QString n = number.trimmed();
  if (!FOpen || n.isEmpty()) return false;
  const bool material = area == QLatin1Char('M');
  btrv::TBTRVTable& t = material ? *FMaterial : *FServices;
  try {
    // Exactly that number: the next greater article is another article.
    if (!t.GetEqual({n}) || AliText(t, material ? "M_Konto" : "L_Konto").isEmpty()) {
      FError = QStringLiteral("Der Artikel \"%1\" wurde nicht gefunden.").arg(n);
      return false;
    }
    article.Konto = AliText(t, material ? "M_Konto" : "L_Konto");
    article.Bez1 = AliText(t, "Bezeichn");
    article.Bez2 = AliText(t, "Bez2");
    article.Einheit = AliText(t, "Einheit");
    article.EK = TForm_Controll::Round2(AliFloat(t, material ? "Einkauf" : "EP"));
    article.EP = TForm_Controll::Round2(AliFloat(t, material ? "Verkauf" : "VK"));
    return true;
  } catch (const std::exception& e) {
    FError = QString::fromUtf8(e.what());
    return false;
  }
}

void TArticleListLogic::Recalc(TArticleLine& line) {
  line.EP = TForm_Controll::Round2(line.EK * line.Faktor);
  line.GES = TForm_Controll::Round2(line.EP * line.Menge);
}

bool TArticleListLogic::WriteArticle(uint32_t position, double idx, QChar area, const TCatalogArticle& article) {
  FError.clear();
  if (!FOpen) return false;
  TArticleLine line;
  line.idx = idx;
  line.KZ = area;
  line.Konto = article.Konto;
  line.Bez1 = article.Bez1;
  line.Bez2 = article.Bez2;
  line.Einheit = article.Einheit;
  line.Menge = 1;
  line.EK = article.EK;
  line.Faktor = FactorOf(article.EK, article.EP);
  line.EP = article.EP;
  Recalc(line);
  line.Position = position;
  return WriteLine(line);
}

bool TArticleListLogic::WriteLine(TArticleLine& line) {
  FError.clear();
  if (!FOpen) return false;
  line.EK = TForm_Controll::Round2(line.EK);
  line.Faktor = AliRound3(line.Faktor);
  Recalc(line);
  try {
    if (line.Position) {
      if (!FLines->GotoPosition(line.Position)) throw std::runtime_error("Die Zeile ist nicht mehr vorhanden.");
      FLines->Edit();
    } else {
      FLines->Insert();
      FLines->FieldByName(QStringLiteral("ProjNr")).SetAsInteger(FProject);
      AliSetText(*FLines, "StOrtNr", FSite);
      AliSetText(*FLines, "AnlNr", FDevice);
    }
    AliSetFloat(*FLines, "idx", line.idx);
    AliSetText(*FLines, "KZ", line.KZ.isNull() ? QString() : QString(line.KZ));
    AliSetText(*FLines, "Konto", line.Konto.left(15));
    AliSetText(*FLines, "Bez1", line.Bez1.left(40));
    AliSetText(*FLines, "Bez2", line.Bez2.left(40));
    AliSetText(*FLines, "Einheit", line.Einheit.left(6));
    AliSetFloat(*FLines, "Menge", line.Menge);
    AliSetFloat(*FLines, "EK", line.EK);
    AliSetFloat(*FLines, "Faktor", line.Faktor);
    AliSetFloat(*FLines, "EP", line.EP);
    AliSetFloat(*FLines, "GES", line.GES);
    FLines->Post();
    line.Position = FLines->GetPosition();
    return true;
  } catch (const std::exception& e) {
    try {
      if (FLines->State() != btrv::dsBrowse) FLines->Cancel();
    } catch (const std::exception&) {
    }
    FError = QString::fromUtf8(e.what());
    return false;
  }
}

bool TArticleListLogic::Transaction(const std::function<void()>& work) {
  return btrv::RunTableTransaction(*FLines, work, FError);
}

bool TArticleListLogic::Renumber(double x) {
  // Only each shown line's number and position are read, the fields named once: the walk of
  // the device's range is most of a renumbering when every line is decoded. The lines from the
  // first at or past x (all when x < 0) take the numbers of their places.
  struct TNumber {
    double idx;
    uint32_t Position;
  };
  QVector<TNumber> lines;
  btrv::TField& numberField = FLines->FieldByName(QStringLiteral("idx"));  // looked up once, not per line
  auto write = [this, &numberField](double n) {
    FLines->Edit();
    numberField.SetAsFloat(n);
    FLines->Post();
  };
  // The first walk writes a falling number where it stands: the line then sorts before every
  // line still ahead, so the walk's next step reaches the next one. A step that lands on a line
  // not beyond the one written (lines kept before x with higher numbers, two lines of one
  // number) ends that walk; a second one reads the lines as they are now, and the rest is
  // written below by their positions.
  bool fallingWritten = false;
  for (int walk = 0; walk < 2 && !fallingWritten; ++walk) {
    const bool writing = walk == 0;
    bool stopped = false;
    lines.clear();
    try {
      FLines->SetIndexName(FLines->IndexDefs().IndexNameByNumber(0));
      const btrv::TField& project = FLines->FieldByName(QStringLiteral("ProjNr"));
      const btrv::TField& site = FLines->FieldByName(QStringLiteral("StOrtNr"));
      const btrv::TField& device = FLines->FieldByName(QStringLiteral("AnlNr"));
      const btrv::TField& number = FLines->FieldByName(QStringLiteral("idx"));
      // A line whose key fields hold the bytes of a line found in range is in range too; only
      // other bytes (the end of the range) are asked for their values.
      QByteArray known[3];
      auto inRange = [&] {
        if (FLines->Eof()) return false;
        const QByteArrayView now[3] = {FLines->FieldBytes(project), FLines->FieldBytes(site), FLines->FieldBytes(device)};
        const bool readable = !now[0].isEmpty() && !now[1].isEmpty() && !now[2].isEmpty();
        if (readable && !known[0].isEmpty() && now[0] == known[0] && now[1] == known[1] && now[2] == known[2]) return true;
        const bool in = project.AsInteger() == FProject && site.AsString().trimmed() == FSite &&
                        device.AsString().trimmed() == FDevice;
        if (in && readable)
          for (int k = 0; k < 3; ++k) known[k] = now[k].toByteArray();
        return in;
      };
      // The number of the line a step after a write landed on, read once for the check
      // and for the line's own turn.
      bool in = FLines->GetGreaterOrEqual({FProject, FSite, FDevice, -1.0}) && inRange();
      bool aheadRead = false;
      double ahead = 0;
      while (in) {
        const double idx = aheadRead ? ahead : number.AsFloat();
        aheadRead = false;
        if (idx > -1) {
          lines.push_back({idx, FLines->GetPosition()});
          const double n = double(lines.size());
          if (writing && (x < 0 || idx >= x) && n < idx) {
            write(n);
            FLines->Next();
            in = inRange();
            if (in) {
              ahead = number.AsFloat();
              aheadRead = true;
              if (!(ahead > idx)) {
                stopped = true;
                break;
              }
            }
            continue;
          }
        }
        FLines->Next();
        in = inRange();
      }
    } catch (const std::exception& e) {
      FError = QString::fromUtf8(e.what());
    }
    if (!FError.isEmpty()) throw std::runtime_error(FError.toStdString());
    fallingWritten = writing && !stopped;
    if (!writing) break;
  }
  const int count = int(lines.size());
  int first = count;
  while (first > 0 && (x < 0 || lines[first - 1].idx >= x)) --first;
  // What is left: falling numbers walking forward (after a second walk), rising ones walking
  // backward, for the same reason as above: one step of the walk reaches the next line to write
  // instead of a search by its position. Where the step lands elsewhere, the line is found by
  // its position after all.
  for (const bool forward : {true, false}) {
    if (forward && fallingWritten) continue;
    int standing = -1;  // the line the table stands on after writing it
    for (int k = first; k < count; ++k) {
      const int i = forward ? k : count - 1 - (k - first);
      const double n = i + 1;
      if (forward ? !(n < lines[i].idx) : !(n > lines[i].idx)) continue;
      bool there = false;
      if (standing >= 0 && standing + (forward ? 1 : -1) == i) {
        if (forward) FLines->Next();
        else FLines->Prior();
        there = !FLines->Eof() && !FLines->Bof() && FLines->GetPosition() == lines[i].Position;
      }
      if (!there && !FLines->GotoPosition(lines[i].Position)) throw std::runtime_error("Die Zeile ist nicht mehr vorhanden.");
      write(n);
      standing = i;
    }
  }
  return true;
}

bool TArticleListLogic::RenumberFrom(double x) {
  if (!FOpen) return false;
  return Transaction([&] { Renumber(x); });
}

bool TArticleListLogic::DeleteLines(const QVector<uint32_t>& positions) {
  if (!FOpen) return false;
  return Transaction([&] {
    for (uint32_t p : positions) {
      if (!FLines->GotoPosition(p)) throw std::runtime_error("Die Zeile ist nicht mehr vorhanden.");
      FLines->Delete();
    }
    Renumber(-1);
  });
}
