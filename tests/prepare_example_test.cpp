// The committed Luxembourg example is exactly what its preparation script makes
// from its sources: preparing it again gives the same files, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <set>
#include <string>

#include "prepare_program_support.h"
#include "test_support.h"

namespace runoff {

namespace {

namespace fs = std::filesystem;

const std::string kExamples = std::string(RUNOFF_SOURCE_DIR) + "/examples";

// Files below folder, relative to it, without the .gitkeep markers.
std::set<std::string> FilesBelow(const std::string& folder) {
  // The set keeps its entries sorted, so two folders compare equal whatever order the directory
  // iterator gives them in.
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename() != ".gitkeep") {
      // Paths relative to the folder make the same file compare equal in two places. Folders
      // themselves are not recorded.
      files.insert(fs::relative(entry.path(), folder).string());
    }
  }
  return files;
}

// The layers, fields and geometries of a GeoPackage as text: what must match, whatever
// the SQLite library makes of the file's pages.
std::string DescribeVectors(const std::string& path) {
  GDALAllRegister();
  GDALDataset* dataset = GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY);
  // The path is part of the text, so when both files of a comparison fail to open they still
  // differ and the test fails.
  if (dataset == nullptr) return "cannot open " + path;
  std::string text;
  for (OGRLayer* layer : dataset->GetLayers()) {
    text += std::string("layer ") + layer->GetName() + "\n";
    // GetNextFeature hands the feature over to the caller, who must destroy it before the dataset
    // is closed. The layers stay the dataset's own.
    while (OGRFeature* feature = layer->GetNextFeature()) {
      for (int i = 0; i < feature->GetFieldCount(); ++i) text += std::string(feature->GetFieldAsString(i)) + " ";
      // A feature can have no geometry; the pointer is then null and only the field values are
      // written.
      if (feature->GetGeometryRef() != nullptr) text += feature->GetGeometryRef()->exportToWkt();
      text += "\n";
      OGRFeature::DestroyFeature(feature);
    }
  }
  GDALClose(dataset);
  return text;
}

TEST(PrepareExample, PreparingAgainGivesTheCommittedRunFolder) {
  const std::string scratch = MakeScratchFolder("prepare_example");
  ProgramResult result = RunCommand({"/bin/bash", kExamples + "/prepare-luxembourg.sh",
                                     PREPARE_PROGRAM_DIR, scratch + "/luxembourg",
                                     scratch + "/storm.tif"},
                                    scratch);
  ASSERT_EQ(result.status, 0) << result.output;
  const std::string committed = kExamples + "/luxembourg";
  const std::set<std::string> files = FilesBelow(committed);
  // Comparing whole sets finds extra files as well as missing ones, which the loop over the
  // committed names below would not.
  EXPECT_EQ(FilesBelow(scratch + "/luxembourg"), files);
  // These names keep the test from passing on two equally empty folders and make sure that the
  // loop meets both kinds of comparison.
  EXPECT_TRUE(files.count("topoData/flowDir.bin") && files.count("input/rain.dat"));
  EXPECT_TRUE(files.count("topoData/streams.gpkg") && files.count("topoData/basins.gpkg"));
  for (const std::string& file : files) {
    if (fs::path(file).extension() == ".gpkg") {
      EXPECT_EQ(DescribeVectors(scratch + "/luxembourg/" + file), DescribeVectors(committed + "/" + file)) << file;
      continue;
    }
    // Comparing inside EXPECT_TRUE keeps the contents of binary files out of the failure message,
    // which EXPECT_EQ would print.
    EXPECT_TRUE(ReadWholeFile(scratch + "/luxembourg/" + file) == ReadWholeFile(committed + "/" + file))
        << file << " differs from the committed example";
  }
  // FilesBelow skips folders and .gitkeep, so a folder without other files needs a check of its
  // own.
  EXPECT_TRUE(fs::is_directory(committed + "/output/image"));
  if (!::testing::Test::HasFailure()) RemoveTree(scratch);
}

TEST(PrepareExample, CommittedStormStackGivesTheCommittedRainFile) {
  const std::string scratch = MakeScratchFolder("prepare_example_rain");
  const std::string run = scratch + "/luxembourg";
  CopyTree(kExamples + "/luxembourg", run);
  // The copied rain file has to go first, or the comparison below would pass even if the program
  // wrote nothing.
  fs::remove(run + "/input/rain.dat");
  ProgramResult result = RunCommand({std::string(PREPARE_PROGRAM_DIR) + "/prepare_rain", "--start",
                                     "2020-07-01", kExamples + "/luxembourg-source/storm.tif", run},
                                    scratch);
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(ReadWholeFile(run + "/input/rain.dat") ==
              ReadWholeFile(kExamples + "/luxembourg/input/rain.dat"));
  // The copied parameters stay in place, so the program must either leave them alone or write the
  // same bytes again.
  EXPECT_EQ(ReadWholeFile(run + "/param-event.dat"),
            ReadWholeFile(kExamples + "/luxembourg/param-event.dat"));
  if (!::testing::Test::HasFailure()) RemoveTree(scratch);
}

}  // namespace

}  // namespace runoff
