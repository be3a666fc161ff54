#!/usr/bin/env python3
"""Writes an XRechnung UBL invoice with N lines (default 10 000) to a file or standard output,
for measuring the conversion of large invoices: time and peak memory against the input size.

    bench/convert/large_invoice.py 10000 > large.xml
"""
import sys

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<ubl:Invoice xmlns:ubl="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2" xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2" xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2">
  <cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0</cbc:CustomizationID>
  <cbc:ProfileID>urn:fdc:peppol.eu:2017:poacc:billing:01:1.0</cbc:ProfileID>
  <cbc:ID>GROSS-{n}</cbc:ID>
  <cbc:IssueDate>2026-11-27</cbc:IssueDate>
  <cbc:DueDate>2026-12-27</cbc:DueDate>
  <cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>
  <cbc:Note>Sammelrechnung mit {n} Positionen.</cbc:Note>
  <cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>
  <cbc:BuyerReference>04011000-12345-03</cbc:BuyerReference>
  <cac:AccountingSupplierParty><cac:Party><cbc:EndpointID schemeID="EM">rechnung@hollwede-haustechnik.example</cbc:EndpointID><cac:PostalAddress><cbc:StreetName>Am Markt 4</cbc:StreetName><cbc:CityName>Hollwede</cbc:CityName><cbc:PostalZone>32351</cbc:PostalZone><cac:Country><cbc:IdentificationCode>DE</cbc:IdentificationCode></cac:Country></cac:PostalAddress><cac:PartyTaxScheme><cbc:CompanyID>DE123456789</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme><cac:PartyLegalEntity><cbc:RegistrationName>Hollwede Haustechnik GmbH</cbc:RegistrationName></cac:PartyLegalEntity><cac:Contact><cbc:Name>Jana Brinkmann</cbc:Name><cbc:Telephone>05773 9120-0</cbc:Telephone><cbc:ElectronicMail>buchhaltung@hollwede-haustechnik.example</cbc:ElectronicMail></cac:Contact></cac:Party></cac:AccountingSupplierParty>
  <cac:AccountingCustomerParty><cac:Party><cbc:EndpointID schemeID="EM">eingang@stadt-hollwede.example</cbc:EndpointID><cac:PostalAddress><cbc:StreetName>Rathausplatz 1</cbc:StreetName><cbc:CityName>Hollwede</cbc:CityName><cbc:PostalZone>32351</cbc:PostalZone><cac:Country><cbc:IdentificationCode>DE</cbc:IdentificationCode></cac:Country></cac:PostalAddress><cac:PartyLegalEntity><cbc:RegistrationName>Stadt Hollwede</cbc:RegistrationName></cac:PartyLegalEntity></cac:Party></cac:AccountingCustomerParty>
  <cac:Delivery><cbc:ActualDeliveryDate>2026-11-20</cbc:ActualDeliveryDate></cac:Delivery>
  <cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode><cac:PayeeFinancialAccount><cbc:ID>DE02120300000000202051</cbc:ID></cac:PayeeFinancialAccount></cac:PaymentMeans>
  <cac:TaxTotal><cbc:TaxAmount currencyID="EUR">{tax}</cbc:TaxAmount><cac:TaxSubtotal><cbc:TaxableAmount currencyID="EUR">{net}</cbc:TaxableAmount><cbc:TaxAmount currencyID="EUR">{tax}</cbc:TaxAmount><cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:TaxCategory></cac:TaxSubtotal></cac:TaxTotal>
  <cac:LegalMonetaryTotal><cbc:LineExtensionAmount currencyID="EUR">{net}</cbc:LineExtensionAmount><cbc:TaxExclusiveAmount currencyID="EUR">{net}</cbc:TaxExclusiveAmount><cbc:TaxInclusiveAmount currencyID="EUR">{gross}</cbc:TaxInclusiveAmount><cbc:PayableAmount currencyID="EUR">{gross}</cbc:PayableAmount></cac:LegalMonetaryTotal>
"""

LINE = """  <cac:InvoiceLine>
    <cbc:ID>{i}</cbc:ID>
    <cbc:InvoicedQuantity unitCode="{unit}">{qty}</cbc:InvoicedQuantity>
    <cbc:LineExtensionAmount currencyID="EUR">{amount}</cbc:LineExtensionAmount>
    <cac:Item>
      <cbc:Description>{desc}</cbc:Description>
      <cbc:Name>{name}</cbc:Name>
      <cac:SellersItemIdentification><cbc:ID>ART-{art}</cbc:ID></cac:SellersItemIdentification>
      <cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:ClassifiedTaxCategory>
    </cac:Item>
    <cac:Price><cbc:PriceAmount currencyID="EUR">{price}</cbc:PriceAmount></cac:Price>
  </cac:InvoiceLine>
"""

NAMES = ["Kupferrohr 15 mm", "Pressfitting 90 Grad", "Thermostatkopf", "Heizkörperventil",
         "Montagestunde Geselle", "Rohrschelle verzinkt", "Dämmschlauch 13 mm", "Kugelhahn DN 20"]
UNITS = ["MTR", "C62", "C62", "C62", "HUR", "C62", "MTR", "C62"]


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    out = open(sys.argv[2], "w", encoding="utf-8") if len(sys.argv) > 2 else sys.stdout
    lines = []
    net_cents = 0
    for i in range(1, n + 1):
        k = i % len(NAMES)
        qty = 1 + i % 17
        price_cents = 150 + (i * 37) % 9000
        amount_cents = qty * price_cents
        net_cents += amount_cents
        lines.append(LINE.format(i=i, unit=UNITS[k], qty=qty, amount=f"{amount_cents / 100:.2f}",
                                 desc=f"Bauabschnitt {1 + i % 8}, Raum {100 + i % 250}",
                                 name=NAMES[k], art=10000 + i, price=f"{price_cents / 100:.2f}"))
    tax_cents = (net_cents * 19 + 50) // 100
    out.write(HEAD.format(n=n, net=f"{net_cents / 100:.2f}", tax=f"{tax_cents / 100:.2f}",
                          gross=f"{(net_cents + tax_cents) / 100:.2f}"))
    out.writelines(lines)
    out.write("</ubl:Invoice>\n")


if __name__ == "__main__":
    main()
