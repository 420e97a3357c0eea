// Drawings that other programs wrote: ezdxf's drawings of every version from R12 to R2018
// (testdata/, made by testdata/make_ezdxf_corpus.py), dxflib's own writer in R12 and R2000, and
// the part library that LibreCAD ships (Debian's librecad-data, written by LibreCAD and QCAD, each
// opening with a 999 comment). Each is recognised as DXF by its content and either marks its
// geometry or is refused with a reason; the counts go to the test's output.
#include <dxflib/dl_dxf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "artwork/dxf_vector_image.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Imported {
  bool marks = false;
  size_t paths = 0;
  std::string error;  // why it was refused
  std::vector<std::pair<std::string, int>> left_out;
};

Imported Import(const Bytes& bytes) {
  Imported result;
  if (DxfKindOf(bytes) != DxfKind::kAscii) {
    result.error = "not recognised as ASCII DXF";
    return result;
  }
  Drawing drawing;
  Bytes section;
  VectorImageOptions options;
  result.marks = ReadDrawing(bytes, options, &drawing, &result.error) &&
                 BuildVectorImage(drawing, options, &section, &result.error);
  result.paths = drawing.paths.size();
  result.left_out = drawing.left_out;
  return result;
}

// A drawing written by dxflib's writer in `version`.
Bytes DxflibDrawing(DL_Codes::version version, const fs::path& path) {
  DL_Dxf dxf;
  DL_WriterA* writer = dxf.out(path.c_str(), version);
  EXPECT_NE(writer, nullptr);
  if (writer == nullptr) return {};
  dxf.writeHeader(*writer);
  writer->sectionEnd();
  writer->sectionEntities();
  DL_Attributes attributes("0", 256, -1, "BYLAYER", 1.0);
  dxf.writeLine(*writer, DL_LineData(0, 0, 0, 30, 0, 0), attributes);
  dxf.writeCircle(*writer, DL_CircleData(10, 10, 0, 4), attributes);
  dxf.writeArc(*writer, DL_ArcData(20, 10, 0, 5, 0, 180), attributes);
  dxf.writePoint(*writer, DL_PointData(5, 20, 0), attributes);
  dxf.writePolyline(*writer, DL_PolylineData(3, 0, 0, 1), attributes);
  for (double x : {0.0, 10.0, 10.0}) {
    dxf.writeVertex(*writer, DL_VertexData(x, x == 0 ? 30 : 40, 0, 0));
  }
  dxf.writePolylineEnd(*writer);
  writer->sectionEnd();
  writer->dxfEOF();
  writer->close();
  delete writer;
  return ReadFile(path);
}

TEST(DxfCorpusTest, DrawingsFromOtherWritersMarkOrAreRefusedWithAReason) {
  std::map<std::string, Bytes> corpus;
  for (const auto& entry : fs::directory_iterator(VANTREL_ARTWORK_TESTDATA)) {
    if (entry.path().extension() == ".dxf") corpus[entry.path().filename()] = ReadFile(entry);
  }
  ASSERT_EQ(corpus.size(), 7u) << "ezdxf's drawings, R12 to R2018";
  fs::path scratch = fs::temp_directory_path() / ("dxf_corpus." + std::to_string(getpid()));
  corpus["dxflib_R12.dxf"] = DxflibDrawing(DL_Codes::AC1009, scratch);
  corpus["dxflib_R2000.dxf"] = DxflibDrawing(DL_Codes::AC1015, scratch);
  fs::remove(scratch);

  // Every one of these marks all it holds: the lines, circles, arcs, points and polylines, the
  // inserted block (two paths), and from R2000 on an ellipse and a spline.
  for (const auto& [name, bytes] : corpus) {
    Imported imported = Import(bytes);
    EXPECT_TRUE(imported.marks) << name << ": " << imported.error;
    size_t expected = name.starts_with("dxflib") ? 5 : name == "ezdxf_R12.dxf" ? 7 : 9;
    EXPECT_EQ(imported.paths, expected) << name;
    if (name.starts_with("ezdxf")) {
      EXPECT_EQ(imported.left_out, (std::vector<std::pair<std::string, int>>{{"TEXT", 1}}))
          << name;
    }
  }

  const fs::path library = "/usr/share/librecad/library";
  if (!fs::exists(library)) GTEST_SKIP() << library << " is missing (Debian's librecad-data)";
  size_t files = 0, marked = 0, nothing = 0;
  std::map<std::string, size_t> refusals;
  for (const auto& entry : fs::recursive_directory_iterator(library)) {
    std::string extension = entry.path().extension();
    if (extension != ".dxf" && extension != ".DXF") continue;
    ++files;
    Imported imported = Import(ReadFile(entry));
    if (imported.marks) {
      ++marked;
    } else if (imported.error == "the drawing holds nothing to mark") {
      ++nothing;  // only text, hatches and the like
    } else {
      EXPECT_FALSE(imported.error.empty()) << entry.path();
      ++refusals[imported.error];
    }
  }
  std::cout << "LibreCAD library: " << files << " drawings, " << marked << " marked, " << nothing
            << " with nothing to mark, "
            << files - marked - nothing << " refused\n";
  for (const auto& [why, count] : refusals) {
    std::cout << "  " << count << " refused: " << why << "\n";
  }
  EXPECT_GT(files, 1000u);
  EXPECT_GE(marked, files * 99 / 100);
}

}  // namespace
}  // namespace vantrel
