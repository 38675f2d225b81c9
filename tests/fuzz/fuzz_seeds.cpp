// Writes the starting inputs of every fuzz target with the project's own
// writers: kp_fuzz_seeds FOLDER makes FOLDER/<target>/seed-* for each target.
// Formats nothing here writes (".meg", AVI headers, hand-typed lists) are
// laid out by hand from their documented layouts.
#include <FreeImage.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstring>

#include "fuzz/fuzz_support.h"
#include "capture/model/camera_settings.h"
#include "capture/model/preset_file.h"
#include "image/field_group.h"
#include "image/field_group_file.h"
#include "image/planar_image.h"
#include "measure/db/image_database.h"
#include "measure/model/draw_obj_list.h"
#include "measure/model/mark_list.h"
#include "measure/model/measure_records.h"
#include "pellcam/camera.h"
#include "pellcam/imaging_parameters.h"
#include "pellcam/live_lut.h"
#include "platform/korcamapi/kvi.h"
#include "platform/system/archive.h"
#include "platform/system/ini.h"
#include "platform/system/profile.h"

namespace fs = std::filesystem;

namespace {

// Set once by main before a writer runs; Put builds its paths from it.
fs::path g_out;

// Makes the target's folder on demand and truncates, so a second run replaces the seeds. Two seeds
// of one target need different names, or the later one overwrites the earlier.
void Put(const std::string& target, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(g_out / target);
  std::ofstream out(g_out / target / ("seed-" + name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The length comes from the string, so no terminating zero ends up in the seed.
void PutText(const std::string& target, const std::string& name, const std::string& text) {
  Put(target, name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The file is read whole during the call, so callers may overwrite or change the scratch file
// afterwards and put it again under another name.
void PutFile(const std::string& target, const std::string& name, const fs::path& path) {
  Put(target, name, kp::fuzz::ReadAll(path.string()));
}

// Builds the same picture for the same arguments, which keeps the seeds equal from run to run. The
// sum wraps to a byte, and the i / 64 term keeps the pattern from repeating after 256 bytes: byte
// 0 is 0, while byte 256 is 9472 + 4, which wraps to 4.
kp::CPlanarImage Pattern(int w, int h, int channels) {
  kp::CPlanarImage image;
  image.Create(w, h, channels, nullptr, 0.5, 0.5, 40.0);
  for (std::size_t i = 0; i < image.GetPlaneSize() * static_cast<std::size_t>(channels); ++i)
    image.GetData()[i] = static_cast<std::uint8_t>(i * 37 + i / 64);
  // One marked pixel makes the overlay mask differ from an empty one. Index 1 needs a plane of two
  // pixels or more; the smallest asked for here is 4 x 2.
  image.GetOverlayMask()[1] = 1;
  return image;
}

// Adds the value's bytes as they lie in memory, in the machine's byte order. The argument's type
// decides the width, so callers spell it out: 20.0 adds eight bytes, a std::int32_t four.
template <typename T>
void Append(std::vector<std::uint8_t>& bytes, T value) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
  bytes.insert(bytes.end(), p, p + sizeof value);
}

void Pictures() {
  const kp::CPlanarImage colour = Pattern(64, 64, 3), grey = Pattern(32, 96, 1);
  // The extension picks the format to write. A format that cannot be written is left out and the
  // run goes on with the next.
  for (const char* ext : {"bmp", "png", "tif", "jpg"}) {
    const fs::path a = kp::fuzz::Scratch() / (std::string("colour.") + ext);
    const fs::path b = kp::fuzz::Scratch() / (std::string("grey.") + ext);
    if (colour.WriteImageFile(a.string())) PutFile("picture", std::string("colour.") + ext, a);
    if (grey.WriteImageFile(b.string())) PutFile("picture", std::string("grey.") + ext, b);
  }
  // GIF has no writer of ours: the decoder library's own, from a palette picture.
  FIBITMAP* dib = FreeImage_Allocate(64, 64, 8);
  // Squares of 8 x 8 pixels share a palette index: x = 20, y = 60 gives 2 + 7 = 9.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) FreeImage_GetScanLine(dib, y)[x] = static_cast<BYTE>((x / 8 + y / 8) % 16);
  RGBQUAD* palette = FreeImage_GetPalette(dib);
  // The third value wraps to a byte: entry 40 holds 40, 215 and 280 - 256 = 24.
  for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
  const fs::path gif = kp::fuzz::Scratch() / "palette.gif";
  if (FreeImage_Save(FIF_GIF, dib, gif.c_str(), 0)) PutFile("picture", "palette.gif", gif);
  // The bitmap belongs to this function and is released whether or not the save worked.
  FreeImage_Unload(dib);
}

void Documents() {
  for (int channels : {1, 3}) {
    // One and three channels are both written, so the reader's grey and colour paths each have a
    // seed that loads.
    kp::CPlanarImage image = Pattern(8, 6, channels);
    CArchive ar = CArchive::ToBytes();
    image.Serialize(ar);
    Put("kpf", channels == 1 ? "grey" : "colour", ar.Bytes());
  }
  // ".meg": double magnification, int width, height, channels, mask flag,
  // double X and Y interval, the planes, one int per pixel of mask.
  for (int channels : {1, 3}) {
    std::vector<std::uint8_t> meg;
    Append(meg, 20.0);
    // The loop variable is a std::int32_t, so each field takes four bytes. The final 1 is the mask
    // flag and announces the ints added after the planes.
    for (std::int32_t v : {32, 32, channels, 1}) Append(meg, v);
    Append(meg, 0.5);
    Append(meg, 0.5);
    for (int i = 0; i < 32 * 32 * channels; ++i) meg.push_back(static_cast<std::uint8_t>(i * 13));
    // The comparison gives 1 for each third pixel and 0 for the others, widened to the four bytes
    // a mask pixel takes. With the 40 header bytes the grey file comes to 40 + 1024 + 4096 = 5160
    // bytes, the colour one to 7208.
    for (int i = 0; i < 32 * 32; ++i) Append(meg, static_cast<std::int32_t>(i % 3 == 0));
    Put("meg", channels == 1 ? "grey" : "colour", meg);
  }
}

// A channel page read from a file: a document's colour image part and the
// pictures a page is saved as, at one small page size.
void PageFiles() {
  // The page_file target falls back to a page of 16 x 12 when the input declares no small size, so
  // these pictures fit the page on either way through it.
  kp::CPlanarImage colour = Pattern(16, 12, 3), grey = Pattern(16, 12, 1);
  CArchive ar = CArchive::ToBytes();
  colour.Serialize(ar);
  Put("page_file", "colour.kpf", ar.Bytes());
  for (const char* ext : {"bmp", "png", "tif", "jpg"}) {
    const fs::path a = kp::fuzz::Scratch() / (std::string("page.") + ext);
    const fs::path b = kp::fuzz::Scratch() / (std::string("grey-page.") + ext);
    if (colour.WriteImageFile(a.string())) PutFile("page_file", std::string("colour.") + ext, a);
    if (grey.WriteImageFile(b.string())) PutFile("page_file", std::string("grey.") + ext, b);
  }
}

void FieldGroups() {
  kp::CFieldGroup group;
  // The two fields added differ in size and channel count, so a reader that takes the first
  // field's measures for the second goes wrong on this seed.
  group.Allocate(4, 1);
  group.Add(Pattern(8, 8, 3));
  group.Add(Pattern(4, 2, 1));
  std::int64_t headerBytes = 0, poolBytes = 0;
  const std::uint8_t *headers = nullptr, *pool = nullptr;
  group.GetRawBlocks(headerBytes, headers, poolBytes, pool);
  // Each header followed by its entry, as the target reads them.
  std::vector<std::uint8_t> bytes;
  std::int64_t offset = 0;
  for (int n = 0; n < group.GetCount(); ++n) {
    // Headers lie back to back, 48 bytes each, while the pool holds the entries' planes in the
    // same order; this loop interleaves the two blocks.
    bytes.insert(bytes.end(), headers + n * 48, headers + (n + 1) * 48);
    int w = 0, h = 0, c = 0;
    group.GetFieldSize(n, w, h, c);
    kp::FieldHeader fh;
    // The header is copied out rather than read through a cast pointer, since a byte pointer
    // promises no alignment for FieldHeader.
    std::memcpy(&fh, headers + n * 48, 48);
    // An entry has one plane per channel and one more for each flag that is 1. With only the
    // overlay flag set, the 8 x 8 colour field takes 64 * (3 + 1) = 256 bytes, and the next entry
    // starts at offset 256. Widening w first keeps the product out of int arithmetic.
    const std::int64_t size = std::int64_t{w} * h * (c + fh.overlayFlag + fh.segmentFlag);
    bytes.insert(bytes.end(), pool + offset, pool + offset + size);
    offset += size;
  }
  Put("field_group", "two-entries", bytes);

  // The same group as a Field Group file, and one with masks.
  const fs::path fov = kp::fuzz::Scratch() / "group.fov";
  if (kp::SaveFieldGroupFile(fov.string(), group)) PutFile("fov", "two-fields", fov);
  kp::CFieldGroup masked;
  masked.Allocate(4, 1);
  kp::CPlanarImage image = Pattern(6, 5, 3);
  masked.Add(image);
  // The path of the first group is used again, which works because PutFile has already read that
  // file.
  if (kp::SaveFieldGroupFile(fov.string(), masked)) PutFile("fov", "masked", fov);
}

void Movies() {
  // A mosaic 8-bit movie of three frames and a grey 16-bit one of two, as the recorder writes them.
  struct Kind {
    const char* name;
    int pixel_format;
    std::uint32_t flags;
    std::uint32_t frames;
  };
  for (const Kind& k : {Kind{"mosaic8", 0, korcam::kKviFlagMosaic, 3},
                        Kind{"grey16", 1, korcam::kKviFlagLowByteFirst, 2}}) {
    korcam::KviHeader h;
    h.width = 16;
    h.height = 6;
    h.pixel_format = k.pixel_format;
    h.flags = k.flags;
    h.rate = 12.5f;
    // Format 0 has one byte per sample and format 1 has two, so a frame is 96 or 192 bytes. The
    // kvi target wants 64 + frame bytes * count to equal the file size: 64 + 96 * 3 = 352 and 64 +
    // 192 * 2 = 448.
    h.frame_bytes = static_cast<std::uint32_t>(16 * 6 * (k.pixel_format + 1));
    h.model_id = 3;
    h.serial = 4242;
    const fs::path path = kp::fuzz::Scratch() / "movie.kvi";
    korcam::KviWriter writer;
    if (!writer.Create(path.string(), h)) continue;
    // Append gets a bare pointer, so the buffer has to be as long as the frame_bytes given in the
    // header.
    std::vector<std::uint8_t> frame(h.frame_bytes);
    for (std::uint32_t f = 0; f < k.frames; ++f) {
      // The frame number shifts the pattern, so frames can be told apart: byte 10 is 70 in frame 0
      // and 132 in frame 2.
      for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7 + f * 31);
      writer.Append(frame.data());
    }
    // The movie is copied only once Finish has succeeded; before that the file may be incomplete.
    if (writer.Finish(25.0f)) PutFile("kvi", k.name, path);
  }
}

void DocumentSections() {
  // A fixed clock keeps the date and time tags from changing with the hour of the run. It goes
  // into shared settings and stays in force after this function returns.
  kp::DrawTagSettings().clock = [] { return std::int64_t{1600000000}; };
  kp::CDrawObjList objects;
  auto rect = std::make_unique<kp::CDrawRect>(kp::DrawRect{0, 0, 50, -40}, kp::kStyleGraphics);
  rect->m_shape = kp::kShapeArrow;
  // Add takes over the object, so its fields must be set before the move; the local pointer is
  // null afterwards.
  objects.Add(std::move(rect), false);
  auto poly = std::make_unique<kp::CDrawPoly>(kp::DrawRect{});
  for (kp::DrawPoint p : {kp::DrawPoint{1, -1}, kp::DrawPoint{40, -5}, kp::DrawPoint{20, -60}}) poly->AddPoint(p);
  objects.Add(std::move(poly), false);
  auto text = std::make_unique<kp::CDrawText>(kp::DrawRect{5, -5, 90, -40}, kp::kStyleText);
  text->AddLine("first");
  text->AddLine("Zweite Zeile \xc3\xa4");
  objects.Add(std::move(text), false);
  auto bar = std::make_unique<kp::CDrawMicrometer>(kp::DrawRect{10, -100, 210, -160});
  bar->AddLine("100 um");
  bar->m_scale = 0.37;
  objects.Add(std::move(bar), false);
  // These kinds share one class and differ only in the type number, so the loop adds one object of
  // each.
  for (int type : {kp::kDrawDate, kp::kDrawTime, kp::kDrawProject, kp::kDrawUser, kp::kDrawTitle, kp::kDrawFileName})
    objects.Add(std::make_unique<kp::CDrawTag>(type, kp::DrawRect{0, -200, 100, -220}), false);
  auto logo = std::make_unique<kp::CDrawOverlay>(kp::DrawRect{300, -10, 400, -90});
  logo->m_path = "logo.bmp";
  logo->m_width = 2;
  logo->m_height = 2;
  logo->m_pixels = std::vector<std::uint8_t>(16, 0x5A);
  objects.Add(std::move(logo), false);
  CArchive annotations = CArchive::ToBytes();
  objects.Serialize(annotations);
  Put("annotations", "every-kind", annotations.Bytes());

  std::int32_t now = 1000;
  kp::MeasureContext ctx;
  // Each call gives the next second, so the marks' times are distinct and repeat from run to run.
  // The lambda holds now by reference, so now must live as long as ctx is used.
  ctx.clock = [&now] { return now++; };
  kp::CMarkList marks;
  marks.SetTool(kp::kMarkCaliper);
  marks.OnLButtonDown(1, 2, 100, 0.5, 1, ctx);
  marks.OnLButtonDown(40, 6, 100, 0.5, 1, ctx);
  marks.SetTool(kp::kMarkAngle);
  // The three clicks fall on (10, 20), (19, 24) and (28, 20), which are not in one line and so
  // form a real angle.
  for (int i = 0; i < 3; ++i) marks.OnLButtonDown(10 + 9 * i, 20 + 4 * (i % 2), 100, 0.5, 1, ctx);
  marks.SetTool(kp::kMarkPolyline);
  marks.OnLButtonDown(0, 0, 100, 1.0, 0, ctx);
  marks.OnLButtonDown(0, 12, 100, 1.0, 0, ctx);
  marks.OnLButtonDown(30, 20, 100, 1.0, 1, ctx);
  // The polyline and the polygon are ended with FinishCurrent, which the caliper's two clicks and
  // the angle's three go without. It has to come before the next tool is set and before the list
  // is stored.
  marks.FinishCurrent(ctx);
  marks.SetTool(kp::kMarkPolygon);
  for (kp::MarkPoint p : {kp::MarkPoint{5, 5}, kp::MarkPoint{50, 8}, kp::MarkPoint{30, 40}})
    marks.OnLButtonDown(p.x, p.y, 100, 1.0, 1, ctx);
  marks.FinishCurrent(ctx);
  CArchive markBytes = CArchive::ToBytes();
  marks.Serialize(markBytes);
  Put("marks", "four-kinds", markBytes.Bytes());

  kp::CMeasureRecordList records;
  records.Append({6, 8, 2.5, "um", 77});
  records.Append({7, 6, 50.0, "um2", 78});
  // A unit of a single blank stands beside the two real units, so the seed also covers a text with
  // nothing visible in it.
  records.Append({1, 1, 3.0, " ", 79});
  CArchive recordBytes = CArchive::ToBytes();
  records.Serialize(recordBytes);
  Put("measure_records", "three", recordBytes.Bytes());
}

void ImageDatabase() {
  const fs::path folder = kp::fuzz::Scratch() / "database";
  // A database left by an earlier run would bring its own records into the seed, so the folder
  // starts empty.
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path file = folder / "Kp9.mdb", document = folder / "doc.kpf";
  if (!kp::CreateImageDatabase(file.string())) return;
  {
    // The block ends the database object's life before the file is read for the seed below.
    kp::CImageDatabase db;
    if (!db.Open(file.string(), (folder / "images").string() + "/")) return;
    // The temporary stream closes at the end of the statement, so the document is complete on disk
    // when Store reads it.
    std::ofstream(document, std::ios::binary) << "a stored document";
    kp::CMeasureRecordList results;
    results.Append({6, 8, 2.5, "um", 0});
    results.Append({7, 6, 50.0, "um2", 0});
    db.Store(document.string(), {"Slide 1", "2026-03-01 10:00:00", "Ann", "first", ""}, results, false);
    db.Store(document.string(), {"Slide 2", "2026-03-02 11:30:00", "Bo", "second", ""}, {}, false);
  }
  PutFile("image_database", "two-records", file);
  // The same with a stored path outside the image folder, as a damaged or hostile file holds it.
  {
    // Qt wants no handle left when a connection is removed. The inner block destroys sql first,
    // and the query is a temporary that is gone before close. The connection has its own name, so
    // it does not replace the default one.
    QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
    sql.setDatabaseName(QString::fromStdString(file.string()));
    // Without a WHERE clause both rows get the path. The image_database target puts a file of that
    // name beside its image folder and checks that its bytes stay as they were.
    if (sql.open()) QSqlQuery(sql).exec(QStringLiteral("UPDATE tblImageList SET Path = 'outside.kpf'"));
    sql.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("seed"));
  PutFile("image_database", "path-outside", file);
}

void ConsoleFiles() {
  kp::capture::CCameraSettings settings;
  const std::string defaults = settings.ToBytes();
  // The bytes are held in a std::string, whose iterators carry zero bytes along; going through
  // c_str would cut the seed at the first one.
  Put("ptw", "defaults", std::vector<std::uint8_t>(defaults.begin(), defaults.end()));
  settings.cameraId = 7;
  settings.gain = 3.5f;
  settings.moviePath = "/home/user/Movies/run.avi";
  // The prefix holds a two-byte UTF-8 letter, so the seed has a text whose byte count differs from
  // its letter count.
  settings.autoSavePrefix = "Probe \xc3\xa4";
  settings.verticalFlip = 1;
  settings.averagingOn = 1;
  settings.averagingCount = 8;
  settings.mainPosition = {120, 80};
  const std::string bytes = settings.ToBytes();
  Put("ptw", "changed", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));

  kp::capture::CPresetList presets;
  kp::capture::CPresetRecord record;
  presets.Append("Generic 10X", record);
  // The same record is changed and appended again, so the second preset differs from the first in
  // its name and these three fields.
  record.flip_h = 1;
  record.magnification = 40.0;
  record.length_unit = "mm";
  presets.Append("Oil 40X", record);
  const fs::path path = kp::fuzz::Scratch() / "Presets-console";
  if (presets.Save(path.string())) PutFile("console_presets", "console", path);
}

void CameraFiles() {
  pellcam::CLiveLut lut;
  int inv[3] = {1, 0, 0};
  float x1 = 0.1f, y1 = 0.2f, x2 = 0.8f, y2 = 0.9f;
  // Set takes pointers, in groups of five per colour: the invert switch, then two points. The
  // colours share the points and only the first is inverted. The switches are 0 or 1 and the
  // coordinates lie between 0 and 1, as the lut target's range check asks.
  lut.Set(&inv[0], &x1, &y1, &x2, &y2, &inv[1], &x1, &y1, &x2, &y2, &inv[2], &x1, &y1, &x2, &y2);
  const fs::path lutPath = kp::fuzz::Scratch() / "curves.LUT";
  lut.Persist(lutPath.string(), 0);
  PutFile("lut", "curves", lutPath);

  // The count given to WritePresetList below has to match this size; both records start from the
  // defaults.
  std::vector<pellcam::CImagingParameters> list(2);
  list[0].name = "Generic 10X";
  list[0].magnification = 10.0;
  list[1].flip_h = 1;
  list[1].auto_exposure = 1;
  list[1].length_unit = "mm";
  CArchive presets = CArchive::ToBytes();
  pellcam::WritePresetList(presets, list, 2);
  Put("presets", "two", presets.Bytes());

  CArchive last = CArchive::ToBytes();
  // The extended form is stored here; the last_settings target tries each input in both forms.
  list[1].Serializex(last);
  Put("last_settings", "record", last.Bytes());
  // The console reads the analysis application's preset file as well.
  Put("console_presets", "analysis", presets.Bytes());
}

void Settings() {
  const fs::path ini = kp::fuzz::Scratch() / "seed.ini";
  kp::sys::WritePrivateProfileString("Channels", "Count", "2", ini);
  // The quotes are part of the value, and the last name holds a semicolon: characters an INI
  // reader may treat in a special way.
  kp::sys::WritePrivateProfileString("Channel 1", "Name", "\"DAPI\"", ini);
  kp::sys::WritePrivateProfileString("Channel 1", "Wavelength", "461", ini);
  kp::sys::WritePrivateProfileString("Channel 2", "Name", "FITC ; green", ini);
  PutFile("ini", "channels", ini);

  const fs::path lng = kp::fuzz::Scratch() / "seed.lng";
  kp::sys::WritePrivateProfileString("Language", "Identifier", "DEU", lng);
  kp::sys::WritePrivateProfileString("Language", "CodePage", "1252", lng);
  // The literal is split because a hex escape swallows every hex digit behind it: the two f of
  // "ffnet" would join \xB6. The doubled backslashes put the escapes into the file as text, for
  // ProcessEscapes to work on.
  kp::sys::WritePrivateProfileString("Strings", "57600",
                                     "Datei \\\"%s\\\" \\n\\tge\xC3\xB6"
                                     "ffnet",
                                     lng);
  // The single byte DF is a sharp s in Windows-1252 and not valid UTF-8 here, while the string
  // above holds UTF-8, so one file has both encodings. The split keeps the e out of the hex
  // escape.
  kp::sys::WritePrivateProfileString("Dialog 128", "1001",
                                     "Schlie\xDF"
                                     "en",
                                     lng);
  PutFile("language_file", "german", lng);

  // Scratch has been called by now and points XDG_CONFIG_HOME at the scratch folder; it must come
  // before the first Profile, or the seed would land in the user's own configuration.
  kp::sys::Profile profile("KpFuzzSeed");
  profile.WriteProfileInt("Settings", "Zoom", 57);
  profile.WriteProfileString("Settings", "Folder", "/home/user/My Pictures");
  // Outer blanks, a line break, a tab and quotes would be lost or misread in a file of plain
  // lines, so this value needs the profile's escaping.
  profile.WriteProfileString("Settings", "Text", " two\nlines\t\"quoted\" ");
  const std::uint8_t blob[] = {0, 1, 2, 0xFE, 0xFF};
  profile.WriteProfileBinary("Workspace", "State", blob, sizeof blob);
  PutFile("profile", "settings", kp::sys::Profile::PathFor("KpFuzzSeed"));
}

void Lists() {
  PutText("camera_list", "example", "colour5m:noise=0,mono1m:serial=77:grab_fail=100");
  PutText("camera_list", "file", "# lab cameras\nmono1m:serial=5\n\ncool1m , 453:seed=9:stage=4:fail=50\n");
  PutText("command_line", "quoted", "\"/usr/bin/install app\" -x \"a b\" c\\\"d \"\" e\\\\f");
  // Six arguments are separated by zero bytes. The length comes from sizeof, since a string
  // function would stop at the first zero; the minus 1 drops only the terminator the compiler
  // adds.
  const char command[] = "/opt/app/install.sh\0--prefix\0/opt/a b\0$(id)\0%u\0line\nbreak";
  Put("desktop_entry", "command", std::vector<std::uint8_t>(command, command + sizeof command - 1));
  // RIFF "AVI ", a header list with "avih" (56 bytes at 32) and a stream list
  // with "strh" (56 bytes at 108): 25 frames of 40,000 us, rate 25/1.
  std::vector<std::uint8_t> avi;
  // Adds the four letters without the literal's terminating zero, which would shift each later
  // field.
  auto tag = [&](const char* t) { avi.insert(avi.end(), t, t + 4); };
  tag("RIFF");
  Append(avi, std::uint32_t{200});
  tag("AVI ");
  tag("LIST");
  Append(avi, std::uint32_t{148});
  tag("hdrl");
  tag("avih");
  Append(avi, std::uint32_t{56});
  std::vector<std::uint32_t> avih(14, 0);
  // The index counts four-byte words in the header: word 0 is the time per frame in microseconds,
  // word 4 the number of frames.
  avih[0] = 40000;
  avih[4] = 25;
  for (auto v : avih) Append(avi, v);
  tag("LIST");
  Append(avi, std::uint32_t{76});
  tag("strl");
  tag("strh");
  Append(avi, std::uint32_t{56});
  std::vector<std::uint32_t> strh(14, 0);
  // Words 5 and 6 are scale and rate, word 8 the length. 25 / 1 frames a second agrees with the
  // 40,000 us above, as 1,000,000 / 40,000 = 25, and 25 frames last one second.
  strh[5] = 1;
  strh[6] = 25;
  strh[8] = 25;
  for (auto v : strh) Append(avi, v);
  Put("avi_header", "two-headers", avi);
}

}  // namespace

// Returns 2 without exactly one argument and 0 otherwise, even if a writer failed and its seed was
// left out.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  g_out = argv[1];
  // The application object must exist before ImageDatabase runs, since Qt finds its SQL driver
  // plugins through it.
  QCoreApplication app(argc, argv);
  Pictures();
  Documents();
  PageFiles();
  FieldGroups();
  Movies();
  DocumentSections();
  ConsoleFiles();
  ImageDatabase();
  CameraFiles();
  Settings();
  Lists();
  return 0;
}
