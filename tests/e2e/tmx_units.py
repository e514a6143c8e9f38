# Prints the units of a TMX file for the end-to-end tests, after the whole file has parsed with xml.etree:
#   U <tuid> <creationdate> <creationid>
#   S <lang> <the seg element's content exactly as the file holds it>
# one unit after the other; tab, CR, LF and backslash in a content are written as \t, \r, \n and \\.
import re, sys, xml.etree.ElementTree as ET

path = sys.argv[1]
root = ET.parse(path).getroot()
raw = open(path, 'rb').read()
text = raw.decode('utf-16') if raw[:2] in (b'\xff\xfe', b'\xfe\xff') else raw.decode('utf-8')
units = re.findall(r'<tu\b([^>]*)>(.*?)</tu>', text, re.S)
if len(units) != len(list(root.iter('tu'))):
    sys.exit('the units found in the text differ from the parsed ones')

def attr(attrs, name):
    m = re.search(r'\b' + name + r'="([^"]*)"', attrs)
    return m.group(1) if m else '-'

def escape(s):
    return s.replace('\\', '\\\\').replace('\t', '\\t').replace('\r', '\\r').replace('\n', '\\n')

out = []
for attrs, body in units:
    out.append('U\t%s\t%s\t%s' % (attr(attrs, 'tuid'), attr(attrs, 'creationdate'), attr(attrs, 'creationid')))
    for lang, seg in re.findall(r'<tuv\b[^>]*xml:lang="([^"]*)"[^>]*>.*?<seg>(.*?)</seg>', body, re.S):
        out.append('S\t%s\t%s' % (lang, escape(seg)))
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
