/*
 * Builds small PDFs in memory with qpdf from a TestPdf description. Each TestEmbeddedFile becomes
 * an embedded-file stream wrapped in a file specification, which is entered in the catalog's
 * embedded-files name tree, in /AF, or in both. An XMP metadata stream is added when a profile or
 * file name is given. QPDFWriter then writes the document with a fixed ID and without decoding
 * streams, using object streams or AES-256 encryption when the TestPdf asks for them. The CII, UBL
 * and ZUGFeRD 1.0 heads serve the tests as minimal documents of each kind.
 */
#include "hybrid/test_pdfs.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

namespace fakturon::test {

// Each head is a complete document whose root element closes itself, so the reader can tell the
// kind from the root name and namespace alone.
const std::string kCiiHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<rsm:CrossIndustryInvoice "
    "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\"/>\n";
const std::string kUblHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"/>\n";
const std::string kZugferdOneHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<rsm:CrossIndustryDocument xmlns:rsm=\"urn:ferd:CrossIndustryDocument:invoice:1p0\"/>\n";

namespace {

// The attribute form always writes both fx:ConformanceLevel and fx:DocumentFileName, empty or not.
// The element form writes each only when set and adds DocumentType and Version.
std::string Xmp(const TestPdf& wanted) {
  std::string props;
  if (wanted.XmpAsAttributes) {
    props = "<rdf:Description rdf:about=\"\" "
            "xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\" "
            "fx:ConformanceLevel=\"" +
            wanted.XmpProfile + "\" fx:DocumentFileName=\"" + wanted.XmpFileName + "\"/>";
  } else {
    props = "<rdf:Description rdf:about=\"\" "
            "xmlns:fx=\"urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#\">"
            "<fx:DocumentType>INVOICE</fx:DocumentType>";
    if (!wanted.XmpFileName.empty())
      props += "<fx:DocumentFileName>" + wanted.XmpFileName + "</fx:DocumentFileName>";
    if (!wanted.XmpProfile.empty())
      props += "<fx:ConformanceLevel>" + wanted.XmpProfile + "</fx:ConformanceLevel>";
    props += "<fx:Version>1.0</fx:Version></rdf:Description>";
  }
  // Wraps the description in an xpacket and the x:xmpmeta and rdf:RDF elements.
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
         props + "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

} // namespace

// InNameTree keeps its default of true and Filter stays empty, so the file is listed in the name
// tree and stored unencoded.
TestEmbeddedFile Embed(std::string name, std::string data, std::string relationship,
                       bool associated) {
  TestEmbeddedFile f;
  f.Name = std::move(name);
  f.Data = std::move(data);
  f.Relationship = std::move(relationship);
  f.Associated = associated;
  return f;
}

std::string BuildTestPdf(const TestPdf& wanted) {
  QPDF pdf;
  // emptyPDF supplies a catalog with an empty page tree.
  pdf.emptyPDF();
  pdf.setSuppressWarnings(true);
  QPDFObjectHandle root = pdf.getRoot();
  QPDFEmbeddedFileDocumentHelper embedded(pdf);
  QPDFObjectHandle af = QPDFObjectHandle::newArray();
  for (const TestEmbeddedFile& f : wanted.Files) {
    QPDFObjectHandle stream;
    // Without a filter, qpdf makes the embedded-file stream from the plain data.
    if (f.Filter.empty()) {
      stream = QPDFEFStreamObjectHelper::createEFStream(pdf, f.Data).getObjectHandle();
    } else {
      stream = pdf.newStream();
      // With a filter the data counts as already encoded and is not checked, so damaged or
      // unsupported bytes end up in the PDF as given. /Type is then set by hand.
      stream.replaceStreamData(f.Data, QPDFObjectHandle::newName(f.Filter),
                               QPDFObjectHandle::newNull());
      stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
    }
    QPDFFileSpecObjectHelper fs =
        QPDFFileSpecObjectHelper::createFileSpec(pdf, f.Name, QPDFEFStreamObjectHelper(stream));
    QPDFObjectHandle dict = fs.getObjectHandle();
    // The relationship is written as a PDF name, adding the slash.
    if (!f.Relationship.empty())
      dict.replaceKey("/AFRelationship", QPDFObjectHandle::newName("/" + f.Relationship));
    // The name tree is keyed by file name, so a second file with the same name replaces the first
    // there.
    if (f.InNameTree)
      embedded.replaceEmbeddedFile(f.Name, fs);
    // /AF gets the same file specification dictionary as the name tree.
    if (f.Associated)
      af.appendItem(dict);
  }
  // /AF is written only when at least one file is associated.
  if (af.getArrayNItems() > 0)
    root.replaceKey("/AF", af);
  if (!wanted.XmpProfile.empty() || !wanted.XmpFileName.empty()) {
    QPDFObjectHandle meta = pdf.newStream(Xmp(wanted));
    meta.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    meta.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    root.replaceKey("/Metadata", meta);
  }

  QPDFWriter w(pdf);
  w.setOutputMemory();
  // A static ID keeps the output the same on every run.
  w.setStaticID(true);
  // Streams with a given filter are written exactly as given, damaged or not.
  w.setDecodeLevel(qpdf_dl_none);
  if (wanted.ObjectStreams)
    w.setObjectStreamMode(qpdf_o_generate);
  // R6 is AES-256. Every permission flag is granted and print access is full.
  if (!wanted.UserPassword.empty() || !wanted.OwnerPassword.empty())
    w.setR6EncryptionParameters(wanted.UserPassword.c_str(), wanted.OwnerPassword.c_str(), true,
                                true, true, true, true, true, qpdf_r3p_full, true);
  w.write();
  std::shared_ptr<Buffer> out = w.getBufferSharedPointer();
  // Copies the writer's buffer into the returned string.
  return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
}

} // namespace fakturon::test
