# Writes a C++ source that carries the bytes of files, compiled into the program.
#
# One file:   cmake -DINPUT=file -DOUTPUT=file.cpp -DFUNCTION=Name -DHEADER=dir/name.h
#                   -P embed_bytes.cmake
#   defines   std::span<const std::uint8_t> Name();
# Many files: cmake -DBASE=folder -DNAMES=a/x.xsd,b/y.xsd -DOUTPUT=file.cpp -DFUNCTION=Name
#                   -DHEADER=dir/name.h [-DNAMESPACE=fakturon::check] -P embed_bytes.cmake
#   defines   std::span<const std::uint8_t> Name(std::string_view name);
#   which gives the bytes of BASE/name for each of NAMES (as written there), else an empty span.
if(NOT NAMESPACE)
  set(NAMESPACE fakturon)
endif()

# The initialiser of a byte array holding `file`, in `outVar`; its size in `sizeVar`.
function(bytes_of file outVar sizeVar)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  set(${outVar} "${bytes}" PARENT_SCOPE)
  set(${sizeVar} "${size}" PARENT_SCOPE)
endfunction()

if(DEFINED INPUT)
  bytes_of("${INPUT}" bytes size)
  set(body "namespace {
const std::uint8_t kData[${size}] = {
    ${bytes}
};
} // namespace

std::span<const std::uint8_t> ${FUNCTION}() { return kData; }
")
  set(origin "${INPUT}")
else()
  string(REPLACE "," ";" names "${NAMES}")
  set(arrays "")
  set(entries "")
  set(index 0)
  foreach(name IN LISTS names)
    bytes_of("${BASE}/${name}" bytes size)
    string(APPEND arrays "const std::uint8_t kData${index}[${size}] = {\n    ${bytes}\n};\n")
    string(APPEND entries "    {\"${name}\", kData${index}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  set(body "namespace {
${arrays}
struct Entry {
  std::string_view Name;
  std::span<const std::uint8_t> Bytes;
};
const Entry kEntries[] = {
${entries}};
} // namespace

std::span<const std::uint8_t> ${FUNCTION}(std::string_view name) {
  for (const Entry& e : kEntries)
    if (e.Name == name)
      return e.Bytes;
  return {};
}
")
  set(origin "${BASE}")
endif()

file(WRITE "${OUTPUT}.tmp" "// Generated from ${origin}; do not edit.
#include \"${HEADER}\"

namespace ${NAMESPACE} {
${body}
} // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
