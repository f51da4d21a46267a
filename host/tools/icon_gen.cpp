// Writes the application's icon files into a folder:
// 32x32.png, 128x128.png, 256x256.png and icon.ico.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "icon/app_icon.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: icon_gen <output-folder>\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
  };
  bool ok = true;
  for (int size : mb::icon::kSizes) {
    ok &= write(std::to_string(size) + "x" + std::to_string(size) + ".png", mb::icon::render_png(size));
  }
  ok &= write("icon.ico", mb::icon::render_ico());
  if (!ok) {
    std::cerr << "icon_gen: cannot write into " << dir.string() << "\n";
    return 1;
  }
  return 0;
}
